#pragma once

#include "course/course_info.h"
#include "views/components/view_model.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ServerInfoNotifier;


// The course list of the home page: the known courses in their stored order,
// or only the favourites while `favoritesOnly` is on. Follows every change of
// the application state; rows keep their place (and the list its scroll
// position) when only a star changes.
//
// Beside each followed course (ServerInfoNotifier::followedCourses) it shows
// what waits in the user's queue, at once from what is kept of the course,
// then after each background refresh: one course at a time, again every
// refreshInterval while the model lives.
class CourseListModel : public QAbstractListModel, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly NOTIFY favoritesOnlyChanged)
    // What pressing the filter button will show.
    Q_PROPERTY(QString filterLabel READ filterLabel NOTIFY favoritesOnlyChanged)
    // True while a course is being loaded.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // What the load under way is doing ("Loading groups: 120 of 300").
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY loadingTextChanged)
    // True while the course list is being read from the server.
    Q_PROPERTY(bool reloading READ reloading NOTIFY reloadingChanged)
    // Who is signed in and where: "Signed in as Ada Lovelace on
    // canvas.example.edu"; "Signed in on canvas.example.edu" until Canvas has
    // said who; empty without a host.
    Q_PROPERTY(QString signedInText READ signedInText NOTIFY signedInTextChanged)
public:
    enum Role {
        CourseIdRole = Qt::UserRole + 1,
        NameRole,
        // Whether the course was a favourite when the row was last built.
        FavoriteRole,
        // Submissions in the user's queue; -1 while nothing is known.
        WaitingRole,
        // "3 to grade · oldest 2 days ago", "Nothing to grade"; empty while
        // nothing is known.
        WaitingTextRole,
        // The AgeLevel of the queue's oldest submission.
        AgeLevelRole,
    };

    static constexpr std::chrono::milliseconds refreshInterval{300'000};

    explicit CourseListModel(QObject* parent = nullptr);
    ~CourseListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool favoritesOnly() const { return m_favoritesOnly; }
    QString filterLabel() const;
    bool loading() const { return m_loading; }
    QString loadingText() const;
    bool reloading() const { return m_reloading; }
    QString signedInText() const;

    // The row's star: clears the favourite if the row shows one, else sets it.
    Q_INVOKABLE void toggleFavorite(int row);
    Q_INVOKABLE void toggleFilter();
    // Reads the course list from the server; reloadFailed() when that fails.
    // Ignored while a reload is running. A sign-in in the settings starts it.
    Q_INVOKABLE void reloadCourses();
    // Opens the row's course: one held or kept shows at once (its page
    // brings it up to date); any other is read from Canvas first, announced
    // by courseLoadStarted(). Then courseLoaded() or courseLoadFailed().
    // Ignored while a load is running.
    Q_INVOKABLE void loadCourse(int row);
    // Stops waiting for the running load: no page opens and no failure shows
    // for it. What it reads is still filed, so the next opening is quicker.
    Q_INVOKABLE void cancelLoad();
    // Brings the followed courses' figures up to date now, one course at a
    // time; ignored while a refresh runs.
    Q_INVOKABLE void refreshFigures();
    bool refreshingFigures() const { return m_refreshingFigures; }

    // The user's queue in the course as the home page shows it; nullopt
    // while it is not known: no user, the course not followed, or its
    // ungraded work neither read nor kept.
    static std::optional<SubmissionList> myQueue(const ServerInfoNotifier& front,
                                                 const std::string& courseId);

    // For tests only: the period of models made from now on. Zero or
    // negative restores the product value.
    static void setRefreshIntervalForTesting(std::chrono::milliseconds interval);

Q_SIGNALS:
    void favoritesOnlyChanged();
    void loadingChanged();
    void loadingTextChanged();
    void reloadingChanged();
    void signedInTextChanged();
    void reloadFailed(const QString& message);
    // The course has nothing to show yet: it is read from Canvas now, before
    // loadCourse returns when nothing is kept for it.
    void courseLoadStarted();
    void courseLoaded(const QString& courseId, const QString& name);
    void courseLoadFailed(const QString& message);

private:
    struct Row {
        std::string id;
        QString name;
        bool favorite = false;
        int waiting = -1;
        QString waitingText;
        int ageLevel = 0;

        bool operator==(const Row&) const = default;
    };

    std::vector<Row> buildRows() const;
    // Brings the rows in line with the application state.
    void sync();
    QCoro::Task<> runReload();
    QCoro::Task<> runLoad(std::string courseId, QString name);
    void setLoading(bool loading);
    // Shows what is kept of the followed courses, then refreshes them.
    void startFigures();
    QCoro::Task<> runFigures(bool keptFirst);
    // Counts loads, so that one that was cancelled is recognised when it ends.
    int m_loadNumber = 0;

    std::vector<Row> m_rows;
    bool m_favoritesOnly = false;
    bool m_loading = false;
    bool m_reloading = false;
    bool m_refreshingFigures = false;
    bool m_figuresStarted = false;
    QTimer m_figuresTimer;
};

} // namespace velmora

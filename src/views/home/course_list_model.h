#pragma once

#include "views/components/view_model.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <string>
#include <vector>

namespace velmora {


// The course list of the home page: the known courses in their stored order,
// or only the favourites while `favoritesOnly` is on. Follows every change of
// the application state; rows keep their place (and the list its scroll
// position) when only a star changes.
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
    };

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
    };

    std::vector<Row> buildRows() const;
    // Brings the rows in line with the application state.
    void sync();
    QCoro::Task<> runReload();
    QCoro::Task<> runLoad(std::string courseId, QString name);
    void setLoading(bool loading);
    // Counts loads, so that one that was cancelled is recognised when it ends.
    int m_loadNumber = 0;

    std::vector<Row> m_rows;
    bool m_favoritesOnly = false;
    bool m_loading = false;
    bool m_reloading = false;
};

} // namespace velmora

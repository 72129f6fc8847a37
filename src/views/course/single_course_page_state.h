#pragma once

#include "course/course_loader.h"
#include "views/components/view_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

namespace velmora {


// What the course page does besides laying out its panels: its title, the
// size of its grid cells, and the periodic reloads of the course's grading
// configuration and ungraded submissions while the page is open.
class SingleCoursePageState : public QObject, public QQmlParserStatus, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY courseChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY courseChanged)
    Q_PROPERTY(QString title READ title NOTIFY courseChanged)
    Q_PROPERTY(bool reloading READ reloading NOTIFY reloadingChanged)
    // Whether the course's grading changes are on Canvas: "Saved to Canvas",
    // "Saving to Canvas…" or "Not saved to Canvas: REASON".
    Q_PROPERTY(QString syncText READ syncText NOTIFY syncChanged)
    Q_PROPERTY(bool syncFailed READ syncFailed NOTIFY syncChanged)
    // Why the shared configuration on Canvas cannot be read; empty while it
    // can. Grading changes are disabled meanwhile.
    Q_PROPERTY(QString configProblem READ configProblem NOTIFY syncChanged)
    // "Students can download the grading configuration: REASON" while
    // Canvas refused making or locking what keeps them from it; empty otherwise.
    Q_PROPERTY(QString exposureText READ exposureText NOTIFY syncChanged)
    // The age of the data shown, since it was read from Canvas (in this run
    // or kept from an earlier one): "Updated 12 minutes ago"; empty before
    // anything was read.
    Q_PROPERTY(QString cachedText READ cachedText NOTIFY cachedChanged)
    // True while the course's people, groups and assignments are read anew.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY cachedChanged)
    // "12 ungraded submissions go to nobody", with ", 3 of them overdue" while
    // some are past their grade-by date; empty when each has a grader.
    Q_PROPERTY(QString nobodysWorkText READ nobodysWorkText NOTIFY workChanged)
    // The course's newest failure: "Reloading … failed: REASON"; empty once
    // the same reload, a later one or an upload succeeds.
    Q_PROPERTY(QString reloadProblem READ reloadProblem NOTIFY reloadProblemChanged)
public:
    static constexpr std::chrono::milliseconds configInterval{30'000};
    static constexpr std::chrono::milliseconds ungradedInterval{300'000};

    explicit SingleCoursePageState(QObject* parent = nullptr);
    ~SingleCoursePageState() override;

    QString courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    QString name() const { return m_name; }
    void setName(const QString& name);
    QString title() const { return titleFor(m_name, m_courseId); }
    bool reloading() const { return m_configTimer.isActive() || m_ungradedTimer.isActive(); }
    QString syncText() const;
    bool syncFailed() const;
    QString reloadProblem() const;
    QString cachedText() const;
    QString nobodysWorkText() const;
    // The work that goes to nobody, one line each: "Student — Assignment: why".
    Q_INVOKABLE QStringList nobodysWork() const;
    bool refreshing() const { return m_courseRunning; }
    // Tries the failed upload again.
    Q_INVOKABLE void retrySync();
    // Reloads the configuration and the ungraded work now (unless a reload
    // of either is running).
    Q_INVOKABLE void reloadNow();
    QString configProblem() const;
    QString exposureText() const;
    // What replacing the unreadable file loses, for the confirmation.
    Q_INVOKABLE QString replaceWarning() const;
    // Replaces the unreadable file on Canvas with the configuration held here.
    Q_INVOKABLE void replaceConfig();

    // "name (id)".
    static QString titleFor(const QString& name, const QString& courseId);
    // A cell of the 2-column grid: half the window wide, with a width-to-height
    // ratio 1.1 times the window's (so the window height / 2.2 high).
    static QSizeF cellSizeFor(QSizeF window);
    Q_INVOKABLE QSizeF cellSize(qreal windowWidth, qreal windowHeight) const {
        return cellSizeFor({windowWidth, windowHeight});
    }

    // Requests the configuration and the ungraded work at once, then starts
    // the periodic reloads. Runs once, when the page is complete.
    void initState();
    // Stops the periodic reloads for good; the page has closed.
    Q_INVOKABLE void dispose();

    // For tests only: the periods used by pages made from now on. Zero or
    // negative restores the product values.
    static void setReloadIntervalsForTesting(std::chrono::milliseconds config,
                                             std::chrono::milliseconds ungraded);

    void classBegin() override {}
    void componentComplete() override { initState(); }

Q_SIGNALS:
    void courseChanged();
    void reloadingChanged();
    void syncChanged();
    void reloadProblemChanged();
    void cachedChanged();
    void workChanged();

private:
    void reloadConfig();
    void configTick();
    // Reads the course's lists anew, replacing what was kept.
    void refreshCourse();
    void reloadUngraded(CourseLoader::Refresh refresh = CourseLoader::Refresh::full);
    bool anyRunning() const { return m_configRunning || m_ungradedRunning || m_courseRunning; }
    // While a reload runs, a notice keeps its place: its text follows `fresh`,
    // but it neither shows up nor goes away until the reloads have ended.
    QString steady(const QString& fresh, std::optional<QString>& shown) const;
    // Runs `task` with `running` set, so a reload still running when its next
    // turn comes is not started twice.
    template <typename T>
    static QCoro::Task<> whileRunning(QPointer<SingleCoursePageState> self,
                                      bool SingleCoursePageState::*running, QCoro::Task<T> task);

    QString m_courseId;
    QString m_name;
    QTimer m_configTimer;
    QTimer m_ungradedTimer;
    bool m_started = false;
    bool m_configRunning = false;
    bool m_ungradedRunning = false;
    bool m_courseRunning = false;
    bool m_disposed = false;
    // What each notice last said.
    mutable std::optional<QString> m_shownProblem;
    mutable std::optional<QString> m_shownExposure;
    mutable std::optional<QString> m_shownNobodys;
};

} // namespace velmora

#pragma once

#include "support/background_work.h"
#include "canvas/records/user.h"
#include "canvas/canvas_session.h"
#include "canvas/canvas_transport.h"
#include "sync/config_sync.h"
#include "course/course_info.h"
#include "course/course_loader.h"
#include "course/grade_by_rule.h"
#include "app/course_keeper.h"
#include "app/credential_store.h"
#include "support/id_map.h"
#include "app/preferences.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace velmora {

class DesktopNotifications;
class NewWorkNotices;

// The one application state object the screens see. It is a thin front over
// the credential and preferences store, the course loader and the
// configuration sync; every operation that changes what screens show ends
// with exactly one `changed()`; reading, the transport and saving never
// notify. Work it starts without waiting reports its failures through
// `work()`. The parts it gives out (sync, work, loader, client, store) are
// the screens' too, where a front method would only repeat theirs: every
// configuration change goes through sync().
class ServerInfoNotifier : public QObject {
    Q_OBJECT
public:
    // Where the state is kept and how Canvas is reached. The defaults are
    // the application's; tests point every store somewhere of their own.
    struct Options : CredentialStore::Options {
        CanvasTransport::Options transport;
        // How soon an upload's arrival is checked; zero: the sync's default.
        std::chrono::milliseconds configCheckDelay{0};
        // The local clock; empty: the system's (tests set one that is off).
        ServerClock::LocalClock localClock;
        // How long after a load the course is kept on disk; zero: a second
        // and a half, so that the loads of one opening make one save.
        std::chrono::milliseconds cacheSaveDelay{0};
    };

    static constexpr const char* serverKey = CredentialStore::serverKey;
    static constexpr const char* tokenKey = CredentialStore::tokenKey;
    static constexpr const char* preferencesFileName = CredentialStore::preferencesFileName;

    // Starts readPrefs() once the event loop runs; all fields are empty until
    // then, and startupFinished() tells when it has ended.
    explicit ServerInfoNotifier(QObject* parent = nullptr);
    explicit ServerInfoNotifier(Options options, QObject* parent = nullptr);
    ~ServerInfoNotifier() override;

    const std::optional<QString>& token() const { return m_store->token(); }
    const std::optional<QString>& server() const { return m_store->server(); }
    CanvasTransport& client() { return *m_client; }
    const std::optional<Preferences>& prefs() const { return m_store->prefs(); }
    const UserPtr& user() const { return m_loader->user(); }
    const IdMap<std::shared_ptr<CourseInfo>>& courseInfo() const { return m_loader->courseInfo(); }
    // Null when the course is not known.
    std::shared_ptr<CourseInfo> courseInfo(const std::string& courseId) const {
        return m_loader->courseInfo(courseId);
    }

    CredentialStore& store() const { return *m_store; }
    CourseLoader& loader() const { return *m_loader; }
    ConfigSync& sync() const { return *m_sync; }
    BackgroundWork& work() const { return *m_work; }

    // True once the start-up load has ended, well or not.
    bool ready() const { return m_ready; }
    // Why the start-up load failed; empty when it did not.
    const QString& startupError() const { return m_startupError; }

    // Restores the preferences record, the host name and the token, creates a
    // CourseInfo for each known course that has none, notifies, and reports
    // the end of start-up. A preferences file that cannot be read counts as
    // missing and is moved aside to "preferences.json.bad". That, and a data
    // directory that cannot be written, are published once through work().
    // Throws what the stores threw; startupError() then says it.
    QCoro::Task<> readPrefs();

    // The record's course list; empty while no record is held.
    const std::vector<Course>& courses() const;

    // --- Local preferences and credentials ---

    QString localPath() const { return m_store->localPath(); }
    QString localFile() const { return m_store->localFile(); }
    // Writes the record as it is at the call, atomically, before returning:
    // saves land in the order they were called. A failed save keeps the
    // previous file and the record in memory; the next save writes it whole.
    QCoro::Task<> saveCourseData();

    bool isFavorite(const std::string& courseId) const { return m_store->isFavorite(courseId); }
    // Adds the id, starts a save and notifies; does nothing for a favourite.
    void setFavorite(const std::string& courseId);
    // Removes the first occurrence of the id, starts a save, notifies.
    void clearFavorite(const std::string& courseId);
    // See CredentialStore::gradeByDays; setting one starts a save and notifies.
    int gradeByDays(const std::string& courseId) const { return m_store->gradeByDays(courseId); }
    void setGradeByDays(const std::string& courseId, int days);
    // The course's calendar, in its time zone as the course list gave it.
    GradeByRule gradeByRule(const std::string& courseId) const;

    // Takes both values at once (null included), then stores those that are
    // not null: the host in the settings, the token in the system keyring;
    // saves the record and notifies. Throws KeychainError when the keyring
    // cannot be used; the token is then stored nowhere.
    QCoro::Task<> setPrefs(std::optional<QString> host, std::optional<QString> token);

    // Tries the host and token first (GET users/self with them, nothing
    // stored yet); only when Canvas accepts them are they stored as setPrefs
    // does, and the user taken; then signedIn(). A failed try throws what
    // the request threw (HttpError for a refusal) and changes nothing: the
    // stored host and token stay in use.
    QCoro::Task<> signIn(QString host, QString token);

    // Requests in flight to Canvas at once (CanvasTransport's range): the
    // stored choice, else the transport's default.
    int requestsInFlight() const { return m_client->gate().limit(); }
    // Applies the choice at once and keeps it. Throws StorageError when it
    // cannot be kept; it applies all the same.
    void setRequestsInFlight(int count);
    // Whether a read of a course that finds new work in the user's queue
    // says so on the desktop (see NewWorkNotices); on while never chosen.
    bool notifyNewWork() const;
    // Applies the choice at once and keeps it. Throws StorageError when it
    // cannot be kept; it applies all the same.
    void setNotifyNewWork(bool on);

    // --- Requests; each fails with NoCredentials before sending anything
    // while host or token is missing, or with the KeychainError of start-up
    // when the keyring could not give the token ---

    // {"Authorization": "Bearer " + trimmed token}. Throws NoCredentials
    // without a token.
    HeaderList headers() const;
    QCoro::Task<CanvasReply> get(QString path) { return m_session.get(std::move(path)); }
    QCoro::Task<CanvasReply> getUri(QUrl uri) { return m_session.getUri(std::move(uri)); }
    QCoro::Task<std::vector<Json>> getPaginated(QString path,
                                                std::optional<QueryParams> queryParams = {}) {
        return m_session.getPaginated(std::move(path), queryParams.value_or(QueryParams{}));
    }
    QCoro::Task<CanvasReply> postMultipart(FormFields fields, QUrl uri,
                                           std::vector<CanvasTransport::FilePart> files = {}) {
        return m_session.postMultipart(std::move(fields), std::move(uri), std::move(files));
    }

    // --- Course loading ---

    // GET users/self; a successful reply is stored as the user. The caller
    // judges the status.
    QCoro::Task<CanvasReply> getSelf() { return m_loader->getSelf(); }
    // The courses the user teaches or assists in, sorted by id text
    // descending; stored in the preferences record, which is saved.
    QCoro::Task<std::vector<Course>> getCourses();
    // Enrollments, groups with their members, assignment groups, and the
    // configuration file, read side by side; one notification.
    QCoro::Task<> populateCourse(std::string courseId);
    // The submitted, ungraded work, distributed into the graders' queues;
    // see CourseLoader::getUngraded. One read of a course at a time: one
    // asked for while another of the course runs (its page's and the
    // background refresh's) starts when that one has ended.
    QCoro::Task<> getUngraded(std::string courseId,
                              CourseLoader::Refresh refresh = CourseLoader::Refresh::full);
    // Every handed-in submission with its times, for the progress figures;
    // see CourseLoader::getHistory.
    QCoro::Task<> getHistory(std::string courseId);

    // --- The courses the home page follows ---

    // The course's page opened (recorded in the preferences file, which is
    // saved) or closed again; while a page is open its own timers refresh the
    // course, and a background refresh leaves it alone.
    void courseOpened(const std::string& courseId);
    void courseClosed(const std::string& courseId);
    bool pageOpen(const std::string& courseId) const { return m_openPages.contains(courseId); }
    // When the course's page last opened, in this run or an earlier one.
    std::optional<QDateTime> openedAt(const std::string& courseId) const {
        return m_store->openedAt(courseId);
    }
    // The known courses the home page keeps figures of, in list order: the
    // favourites and those opened in the last `recentDays` days.
    static constexpr int recentDays = 30;
    std::vector<std::string> followedCourses() const;
    // Brings a followed course up to date without its page: what is kept
    // of it first, its lists only when nothing of this run is held (as its
    // page would), then the changes of its ungraded work through
    // getUngraded(). Does nothing for a course whose page is open.
    QCoro::Task<> refreshInBackground(std::string courseId);

    // --- Courses kept on this computer ---

    // See CourseKeeper: what is shown before Canvas answers, and since when.
    bool holdsData(const std::string& courseId) { return m_keeper->holdsData(courseId); }
    // Notifies and returns true when there is anything to show; never throws.
    QCoro::Task<bool> openCached(std::string courseId);
    std::optional<QDateTime> cachedAt(const std::string& courseId) const {
        return m_keeper->cachedAt(courseId);
    }
    // When the course's data shown was read from Canvas; nullopt before any read.
    std::optional<QDateTime> updatedAt(const std::string& courseId) const {
        return m_keeper->updatedAt(courseId);
    }

    // --- A course's own status ---

    // Runs work on a course that nobody waits for (its reloads), of a kind
    // ("config", "course", "ungraded"). Its failure becomes the course's
    // problem ("Reloading … failed: REASON") as its newest state; it is
    // cleared by the next success of the same kind (reading the course anew
    // brings the configuration too) or of the course's upload.
    template <typename T>
    void startCourseWork(const std::string& courseId, QString kind, QCoro::Task<T>&& task,
                         QString what) {
        [[maybe_unused]] auto running =
            runCourseWork(this, courseId, std::move(kind), std::move(task), std::move(what));
    }
    // The course's newest failure; empty while there is none.
    QString courseProblem(const std::string& courseId) const;
    // Whether the last work of that kind on the course failed.
    bool courseWorkFailing(const std::string& courseId, const QString& kind) const;

    // --- Grading configuration sync ---

    QCoro::Task<ConfigFile> getConfigFile(std::string courseId) {
        return m_sync->getConfigFile(std::move(courseId));
    }
    QCoro::Task<> setConfigFile(std::string courseId) {
        return m_sync->setConfigFile(std::move(courseId));
    }
    // File the record, start the upload, redistribute, notify.
    void setGrading(const std::string& courseId, const std::string& assignmentId,
                    AssignmentGrading grading) {
        m_sync->setGrading(courseId, assignmentId, std::move(grading));
    }
    void setGradeBy(const std::string& courseId, const std::string& assignmentId,
                    std::optional<std::chrono::year_month_day> date) {
        m_sync->setGradeBy(courseId, assignmentId, date);
    }
    void setGroupGrading(const std::string& courseId, const std::string& groupId,
                         GroupGrading grading) {
        m_sync->setGroupGrading(courseId, groupId, std::move(grading));
    }
    void setStudentGrading(const std::string& courseId, const std::string& userId,
                           StudentGrading grading) {
        m_sync->setStudentGrading(courseId, userId, std::move(grading));
    }
    bool hasUnsavedConfig(const std::string& courseId) const {
        return m_sync->hasUnsavedConfig(courseId);
    }

Q_SIGNALS:
    void changed();
    // A read of the course's ungraded work ended, whether or not it failed.
    void ungradedReadEnded(const QString& courseId);
    // The start-up load has ended; startupError() says whether it failed.
    void startupFinished();
    // signIn() stored a host and token Canvas accepted.
    void signedIn();
    // A course's upload state changed (see ConfigSync::syncState).
    void syncStateChanged(const QString& courseId);
    // courseProblem() of the course appeared, changed or cleared.
    void courseProblemChanged(const QString& courseId);
    // See ConfigSync::takeoverOffered.
    void takeoverOffered(const QString& courseId, bool group, const QString& entryId,
                         const QString& message);
    // Show the user's queue across their courses now (as when a notification is clicked).
    void myQueueAsked();

private:
    struct CourseProblem {
        std::uint64_t order = 0; // newer failures come later
        QString text;
    };
    template <typename T>
    static QCoro::Task<> runCourseWork(QPointer<ServerInfoNotifier> self, std::string courseId,
                                       QString kind, QCoro::Task<T> task, QString what) {
        std::exception_ptr error;
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        if (self)
            self->courseWorkEnded(courseId, kind, what, error);
    }
    void courseWorkEnded(const std::string& courseId, const QString& kind, const QString& what,
                         std::exception_ptr error);
    void clearCourseProblem(const std::string& courseId);

    // Throws the keyring's failure at start-up, else NoCredentials, while
    // no token is held.
    void requireToken() const;
    CanvasTransport::Credentials credentials() const;
    ConfigSync::Options syncOptions();
    void startSave();
    // After a read of the course's ungraded work: tells of new work in the
    // user's queue.
    void announceNewWork(const std::string& courseId);

    Options m_options;
    CanvasTransport* m_client;
    BackgroundWork* m_work;
    CredentialStore* m_store;
    CanvasSession m_session;
    CourseLoader* m_loader;
    ConfigSync* m_sync;
    // Destroyed before the objects it works with: its cache waits for the
    // saves under way.
    std::unique_ptr<CourseKeeper> m_keeper;
    std::unique_ptr<NewWorkNotices> m_newWork;
    DesktopNotifications* m_notifications;
    std::optional<bool> m_notifyNewWork; // the choice of this run, once made
    bool m_ready = false;
    // After an ungraded read of a course whose lists were read in this run:
    // work of a student the course does not know yet (one who joined since)
    // has the lists read again, in the background, so that the student shows
    // with their sections.
    void readListsForNewcomers(const std::string& courseId);
    QCoro::Task<> readListsAgain(std::string courseId);

    QString m_startupError;
    std::uint64_t m_failureCount = 0;
    // Per course, the failing kinds of work.
    std::unordered_map<std::string, QHash<QString, CourseProblem>> m_courseProblems;
    // Courses whose upload is under way or failed.
    std::unordered_set<std::string> m_notSaved;
    // Courses with a page open, and how many.
    std::unordered_map<std::string, int> m_openPages;
    // Courses whose ungraded work is being read.
    std::unordered_set<std::string> m_readingUngraded;
    // Courses whose lists are being read.
    std::unordered_set<std::string> m_readingLists;
    // Per course, the students whose work came before they did: each has
    // the course's lists read again once in a run.
    std::unordered_map<std::string, std::unordered_set<std::string>> m_newcomersAsked;
};

} // namespace velmora

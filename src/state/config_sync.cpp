/*
 * Keeps the grading configuration of a course in step with one JSON file among the course's Canvas
 * files. Edits go through change(), which alters the held copy, reports the change to m_uploads
 * and starts an upload. getConfigFile() brings in the server's copy, but asks m_uploads before
 * replacing the held one. A file that cannot be read is noted in m_unreadable, which blocks edits
 * and uploads for that course until a readable download or replaceUnreadable() removes the entry.
 * The network methods are coroutines, so edits, and even the destruction of this object, can
 * happen while they wait.
 */
#include "config_sync.h"

#include "background_work.h"
#include "canvas_api/canvas_file.h"
#include "canvas_api/upload_ticket.h"
#include "canvas_errors.h"
#include "canvas_session.h"
#include "course_info.h"

#include <QPointer>

namespace velmora {

namespace {

// For course 42 and the tail /files this gives /api/v1/courses/42/files.
QString coursePath(const std::string& courseId, const char* tail) {
    return QStringLiteral("/api/v1/courses/") + QString::fromStdString(courseId) +
           QLatin1String(tail);
}

Json requireObjectReply(const CanvasReply& reply) {
    Json json = reply.json();
    if (!json.is_object())
        throw FormatError({}, std::string("expected a JSON object, got ") + json.type_name());
    return json;
}

// A reply outside 2xx as an HttpError with the server's message.
void requireSuccess(const CanvasReply& reply) {
    if (reply.status < 200 || reply.status >= 300)
        throw HttpError::fromReply(reply);
}

const QString savingWhat = QStringLiteral("saving the grading configuration to Canvas");

} // namespace

ConfigSync::ConfigSync(const CanvasSession& session, CourseLookup courses, BackgroundWork& work,
                       QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_courses(std::move(courses))
    , m_work(work) {}

ConfigSync::~ConfigSync() = default;

// The held configuration is returned as an explicit copy: QCoro's co_return
// moves from a non-const lvalue.
QCoro::Task<ConfigFile> ConfigSync::getConfigFile(std::string courseId, bool announce) {
    // Turns null when this object is destroyed during a request, so it is tested after each
    // co_await before a member is touched.
    QPointer<ConfigSync> self(this);
    const auto info = m_courses(courseId);
    if (!info)
        throw UnknownCourse(courseId);
    // Taken before the first request, so that an edit made while the requests run can be told from
    // the state the download began with.
    const ConfigUploads::Revision startRevision = m_uploads.downloadStart(courseId);
    // Files a downloaded configuration; a different one redistributes the work.
    const auto replaceHeld = [&](ConfigFile config) {
        // An identical download ends here: submissions are not redistributed and no signal goes
        // out.
        if (config == info->configFile())
            return;
        info->setConfigFile(std::move(config));
        info->assignUngradedSubmissions();
        if (announce)
            Q_EMIT configChanged(courseId);
    };

    QueryParams query;
    query.emplace_back(QStringLiteral("content_types"),
                       QStringList{QStringLiteral("application/json")});
    query.emplace_back(QStringLiteral("search_term"), QStringLiteral("velmora"));
    const std::vector<Json> files =
        co_await m_session.getPaginated(coursePath(courseId, "/files"), query);
    if (!self)
        co_return ConfigFile{};

    // The first file of exactly that name; other files of the search are not read.
    std::optional<std::string> fileId;
    // The index goes into the error path, so a third entry that is not an object is reported under
    // [2]. Entries before the match must be objects, but only the match is read as a CanvasFile.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Json& file = files[i];
        if (!file.is_object())
            throw FormatError("[" + std::to_string(i) + "]", "expected an object");
        const Json* name = json::member(file, "filename");
        if (name && name->is_string() && name->get_ref<const std::string&>() == fileName) {
            fileId = json::readNested(file, ("[" + std::to_string(i) + "]").c_str(),
                                      CanvasFile::fromJson)
                         .id;
            break;
        }
    }

    // With no file on the server the held configuration is reset to an empty one, unless local
    // changes have to stay.
    if (!fileId) {
        if (!keepLocalConfig(courseId, startRevision))
            replaceHeld(ConfigFile{});
        co_return ConfigFile(info->configFile());
    }

    const CanvasReply metaReply =
        co_await m_session.get(QStringLiteral("/api/v1/files/") + QString::fromStdString(*fileId));
    if (!self)
        co_return ConfigFile{};
    // The status comes before the body: a refusal then surfaces as an HttpError with the server's
    // message, not as a complaint about the JSON.
    requireSuccess(metaReply);
    const Json metaJson = requireObjectReply(metaReply);
    // Without both there is nothing to download: the file counts as missing.
    if (!json::member(metaJson, "url") || !json::member(metaJson, "updated_at"))
        throw FileNotFound(QString::fromLatin1(fileName));
    const CanvasFile meta = CanvasFile::fromJson(metaJson);
    const std::optional<DateTime> serverTime = meta.updatedAt;
    if (!meta.url || !serverTime)
        throw FileNotFound(QString::fromLatin1(fileName));

    if (info->configUpdatedAt() && info->configUpdatedAt()->isAfter(*serverTime))
        co_return ConfigFile(info->configFile());
    // Asked here to spare the download of the content, and again after it, because an edit can
    // arrive while that request runs.
    if (keepLocalConfig(courseId, startRevision))
        co_return ConfigFile(info->configFile());

    info->setConfigUpdatedAt(*serverTime);
    const CanvasReply content = co_await m_session.getUri(QUrl(QString::fromStdString(*meta.url)));
    if (!self)
        co_return ConfigFile{};
    requireSuccess(content);
    ConfigFile config;
    try {
        config = ConfigFile::fromJson(content.json());
    } catch (const FormatError& error) {
        // Somebody else's file, or a newer format: it must not block the
        // course, nor be overwritten without the user's word.
        const QString reason = QString::fromUtf8(error.what());
        // A file that stays unreadable fails again at the next download; signals go out only when
        // the reason is new or has changed. The held configuration is left as it was.
        if (m_unreadable[courseId] != reason) {
            m_unreadable[courseId] = reason;
            Q_EMIT syncStateChanged(courseId);
            if (announce)
                Q_EMIT configChanged(courseId);
        }
        co_return ConfigFile(info->configFile());
    }
    // The entry has to go before keepLocalConfig is asked below: that may start setConfigFile,
    // which does nothing for a course still listed as unreadable.
    if (m_unreadable.erase(courseId) > 0) {
        Q_EMIT syncStateChanged(courseId);
        if (announce)
            Q_EMIT configChanged(courseId);
    }
    // A change made while the file was on its way wins over the download.
    if (keepLocalConfig(courseId, startRevision))
        co_return ConfigFile(info->configFile());
    replaceHeld(config);
    co_return config;
}

// True when the held configuration must stay and the caller must drop its download. It is more
// than a query: when a change is unconfirmed and no upload is running, it also starts the upload
// again.
bool ConfigSync::keepLocalConfig(const std::string& courseId,
                                 ConfigUploads::Revision startRevision) {
    if (m_uploads.mayReplace(courseId, startRevision))
        return false;
    // A change that failed to upload is tried again with the next download.
    if (m_uploads.unconfirmed(courseId) && !m_uploads.running(courseId))
        m_work.startPeriodic(setConfigFile(courseId),
                             QStringLiteral("upload:") + QString::fromStdString(courseId),
                             savingWhat);
    return true;
}

// Uploads until no change is left unconfirmed, one run per course at a time. An edit made during a
// request does not start a second run; it leaves the course unconfirmed, and the loop sends the
// newer configuration next.
QCoro::Task<> ConfigSync::setConfigFile(std::string courseId) {
    if (!m_courses(courseId) || m_unreadable.contains(courseId))
        co_return;
    if (!m_uploads.start(courseId))
        co_return; // the running upload picks up the latest configuration
    QPointer<ConfigSync> self(this);
    Q_EMIT syncStateChanged(courseId);
    try {
        do {
            const ConfigUploads::Revision revision = co_await uploadConfig(courseId);
            if (!self)
                co_return;
            // Confirms the revision that was sent, not the current one. If revision 5 went out and
            // an edit made it 6 meanwhile, 6 stays unconfirmed and the loop goes round again.
            m_uploads.confirmed(courseId, revision);
        } while (m_uploads.unconfirmed(courseId));
    } catch (...) {
        if (self) {
            // The run has to be marked as stopped before the signal: syncState looks at running
            // uploads first and would otherwise answer saving instead of the failure just
            // recorded.
            m_uploads.stopped(courseId);
            m_failures[courseId] = BackgroundWork::messageFor({}, std::current_exception());
            Q_EMIT syncStateChanged(courseId);
        }
        // Passed on even when this object is gone, so that whoever runs the task learns of the
        // failure.
        throw;
    }
    m_uploads.stopped(courseId);
    m_failures.erase(courseId);
    Q_EMIT syncStateChanged(courseId);
}

// Announces the file to Canvas, posts the content to the address Canvas answers with, and follows
// a redirect to confirm it. The result is the revision whose content was sent. The id is taken by
// value because a reference could dangle once the coroutine is suspended.
QCoro::Task<ConfigUploads::Revision> ConfigSync::uploadConfig(std::string courseId) {
    QPointer<ConfigSync> self(this);
    FormFields announcement;
    announcement.emplace_back(QStringLiteral("name"), QString::fromLatin1(fileName));
    announcement.emplace_back(QStringLiteral("content_type"), QStringLiteral("application/json"));
    // Replaces a file of the same name instead of adding a second one, as getConfigFile reads just
    // the first match.
    announcement.emplace_back(QStringLiteral("on_duplicate"), QStringLiteral("overwrite"));
    const CanvasReply announced = co_await m_session.postMultipart(
        announcement, m_session.url(coursePath(courseId, "/files")));
    if (!self)
        co_return ConfigUploads::Revision{0};
    requireSuccess(announced);
    const UploadTicket ticket = UploadTicket::fromJson(requireObjectReply(announced));
    FormFields fields;
    for (const auto& [key, value] : ticket.uploadParams)
        fields.emplace_back(QString::fromStdString(key), QString::fromStdString(value));

    const auto info = m_courses(courseId);
    if (!info)
        co_return ConfigUploads::Revision{0};
    // Serialised now, after the first reply: this carries every change made
    // up to this point.
    const ConfigUploads::Revision revision = m_uploads.revision(courseId);
    // No co_await may come between reading the revision and this line; an edit in between would be
    // sent under the older number.
    const QByteArray content = QByteArray::fromStdString(info->configFile().toText());

    const QUrl target(QString::fromStdString(ticket.uploadUrl));
    // The configuration goes nowhere in clear text.
    if (!target.isValid() || target.scheme() != QLatin1String("https") || target.host().isEmpty())
        throw FormatError("upload_url", "not an https address: " + ticket.uploadUrl);
    std::vector<CanvasTransport::FilePart> parts;
    parts.push_back({QString::fromStdString(ticket.fileParam), QString::fromLatin1(fileName),
                     "application/json; charset=utf-8", content});
    const CanvasReply uploaded =
        co_await m_session.postMultipart(std::move(fields), target, std::move(parts));
    if (!self)
        co_return ConfigUploads::Revision{0};
    // A relative location is resolved against the upload address. The upload counts as done only
    // when the request to the confirm address succeeds too.
    if (uploaded.status >= 300 && uploaded.status < 400) {
        // Canvas's confirm address; on the Canvas host it needs the token,
        // which the transport adds there and only there.
        const QUrl confirm = target.resolved(QUrl(QString::fromUtf8(uploaded.header("location"))));
        if (confirm.scheme() != QLatin1String("https"))
            throw NetworkError(QNetworkReply::InsecureRedirectError,
                               QStringLiteral("refused to follow the upload to a plain address"));
        const CanvasReply done = co_await m_session.getUri(confirm);
        if (!self)
            co_return ConfigUploads::Revision{0};
        requireSuccess(done);
    } else {
        // 201 Created (or a plain 2xx): the upload is complete.
        requireSuccess(uploaded);
    }
    co_return revision;
}

void ConfigSync::startUpload(const std::string& courseId) {
    m_work.start(setConfigFile(courseId), savingWhat);
}

// The common path of the three setters. The edit runs before this returns and at most once, so
// their lambdas can capture by reference and move the grading out. For an unreadable course the
// edit is not run at all and the user gets a message instead.
void ConfigSync::change(const std::string& courseId, const std::function<void(ConfigFile&)>& edit) {
    if (const auto unreadable = m_unreadable.find(courseId); unreadable != m_unreadable.end()) {
        m_work.announce(QStringLiteral("Grading changes are disabled: the shared grading "
                                       "configuration on Canvas cannot be read (%1)")
                            .arg(unreadable->second));
        return;
    }
    if (const auto info = m_courses(courseId)) {
        edit(info->editableConfigFile());
        // Reported before startUpload: if an upload is already running, the new one returns at
        // once, and this mark is what makes the running loop send the edit.
        m_uploads.changed(courseId);
        info->assignUngradedSubmissions();
        startUpload(courseId);
        Q_EMIT syncStateChanged(courseId);
    }
    Q_EMIT configChanged(courseId);
}

void ConfigSync::setGrading(const std::string& courseId, const std::string& assignmentId,
                            AssignmentGrading grading) {
    // Replaces the whole record of that assignment, or adds it; other records stay.
    change(courseId, [&](ConfigFile& config) {
        config.assignments.insert_or_assign(assignmentId, std::move(grading));
    });
}

void ConfigSync::setGroupGrading(const std::string& courseId, const std::string& groupId,
                                 GroupGrading grading) {
    change(courseId, [&](ConfigFile& config) {
        config.groups.insert_or_assign(groupId, std::move(grading));
    });
}

void ConfigSync::setStudentGrading(const std::string& courseId, const std::string& userId,
                                   StudentGrading grading) {
    change(courseId, [&](ConfigFile& config) {
        config.students.insert_or_assign(userId, std::move(grading));
    });
}

bool ConfigSync::hasUnsavedConfig(const std::string& courseId) const {
    return m_uploads.unconfirmed(courseId);
}

// A running upload outranks a recorded failure, which outranks mere unsaved changes. With two
// changes and a failure the state is notSaved with its reason; during the next attempt it is
// saving, still with two changes, as the failure is erased only on success.
ConfigSync::SyncState ConfigSync::syncState(const std::string& courseId) const {
    SyncState state;
    state.unsavedChanges = int(m_uploads.unconfirmedCount(courseId));
    if (m_uploads.running(courseId)) {
        state.status = Status::saving;
    } else if (const auto failure = m_failures.find(courseId); failure != m_failures.end()) {
        state.status = Status::notSaved;
        state.reason = failure->second;
    } else if (state.unsavedChanges > 0) {
        state.status = Status::saving;
    }
    return state;
}

int ConfigSync::unsavedChanges() const {
    return int(m_uploads.unconfirmedCount());
}

// An empty string means that no unreadable file is known for the course.
QString ConfigSync::unreadableReason(const std::string& courseId) const {
    const auto it = m_unreadable.find(courseId);
    return it == m_unreadable.end() ? QString() : it->second;
}

// Overwrites the unreadable file with the held configuration. The entry is erased first, since
// setConfigFile refuses listed courses; without an entry nothing happens. The held copy then
// counts as changed although nobody edited it, so that it is pending like an edit.
void ConfigSync::replaceUnreadable(const std::string& courseId) {
    if (m_unreadable.erase(courseId) == 0)
        return;
    m_uploads.changed(courseId);
    startUpload(courseId);
    Q_EMIT syncStateChanged(courseId);
    Q_EMIT configChanged(courseId);
}

void ConfigSync::retry(const std::string& courseId) {
    if (!m_uploads.running(courseId))
        startUpload(courseId);
}

} // namespace velmora

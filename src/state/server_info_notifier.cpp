#include "server_info_notifier.h"

#include "canvas_errors.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <qt6keychain/keychain.h>

namespace velmora {

namespace {

Q_LOGGING_CATEGORY(lcState, "velmora.state", QtWarningMsg)

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

KeychainError keychainError(const QKeychain::Job& job, const char* action) {
    // Most failures here mean no Secret Service answers on the session bus;
    // QtKeychain reports those as OtherError with the D-Bus message.
    return KeychainError(job.error(),
                         QStringLiteral("cannot %1 the Canvas token: the system keyring (Secret "
                                        "Service) is not available or refused: %2")
                             .arg(QLatin1String(action), job.errorString()));
}

// Runs work that nobody waits for. Its failure reaches nobody but this
// category's debug output (which never carries the token).
template <typename T> QCoro::Task<> detached(QCoro::Task<T> task, const char* what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        qCDebug(lcState) << what << "failed:" << error.what();
    }
}

template <typename T>
void startDetached(QCoro::Task<T>&& task, const char* what = "background work") {
    [[maybe_unused]] auto running = detached(std::move(task), what);
}

void writeFileAtomically(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw StorageError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace

ServerInfoNotifier::ServerInfoNotifier(QObject* parent)
    : ServerInfoNotifier(Options{}, parent) {}

ServerInfoNotifier::ServerInfoNotifier(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_client(new CanvasTransport(m_options.transport, this)) {
    // Nobody waits for the load; its end is announced by changed().
    QMetaObject::invokeMethod(
        this, [this] { readPrefs(); }, Qt::QueuedConnection);
}

ServerInfoNotifier::~ServerInfoNotifier() = default;

std::shared_ptr<CourseInfo> ServerInfoNotifier::courseInfo(const std::string& courseId) const {
    const auto it = m_courseInfo.find(courseId);
    return it == m_courseInfo.end() ? nullptr : it->second;
}

const std::vector<Course>& ServerInfoNotifier::courses() const {
    static const std::vector<Course> none;
    return m_prefs ? m_prefs->courses : none;
}

void ServerInfoNotifier::addCourseInfo(const Course& course) {
    if (!m_courseInfo.contains(course.id))
        m_courseInfo.emplace(course.id, std::make_shared<CourseInfo>(course.name));
}

QCoro::Task<> ServerInfoNotifier::readPrefs() {
    const QString file = localFile();
    if (QFile::exists(file)) {
        m_prefs = readPreferencesFile(file).value_or(Preferences{});
        for (const Course& course : m_prefs->courses)
            addCourseInfo(course);
    } else {
        m_prefs = Preferences{};
    }

    const QVariant server = openSettings()->value(QLatin1String(serverKey));
    if (server.isValid())
        m_server = server.toString();

    if (std::optional<QString> token = co_await readToken())
        m_token = std::move(token);

    Q_EMIT changed();
}

std::optional<Preferences> ServerInfoNotifier::readPreferencesFile(const QString& path) const {
    QString problem;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        file.close();
        try {
            return Preferences::fromJson(
                json::parse(std::string_view(text.constData(), std::size_t(text.size()))));
        } catch (const std::exception& error) {
            problem = QString::fromUtf8(error.what());
        }
    } else {
        problem = file.errorString();
    }

    // Keep the unreadable file for inspection instead of overwriting it with
    // the next save.
    const QString aside = path + QStringLiteral(".bad");
    QFile::remove(aside);
    const bool moved = QFile::rename(path, aside);
    qCWarning(lcState).noquote() << "cannot read" << path << "(" << problem << ");"
                                 << (moved ? "moved to " + aside : QStringLiteral("left in place"));
    return std::nullopt;
}

QString ServerInfoNotifier::localPath() const {
    const QString path = m_options.dataDirectory.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             : m_options.dataDirectory;
    if (path.isEmpty())
        throw StorageError(QStringLiteral("the platform reports no application data directory"));
    if (!QDir().mkpath(path))
        throw StorageError(QStringLiteral("cannot create the directory %1").arg(path));
    return path;
}

QString ServerInfoNotifier::localFile() const {
    // Always "/", whatever the platform's separator.
    return localPath() + QLatin1Char('/') + QLatin1String(preferencesFileName);
}

QCoro::Task<> ServerInfoNotifier::saveCourseData() {
    // Serialised and written synchronously: overlapping saves cannot reorder,
    // and the last call's record is what the file holds.
    const Json record = m_prefs ? m_prefs->toJson() : Preferences{}.toJson();
    const std::string text = record.dump(-1, ' ', false, Json::error_handler_t::replace);
    writeFileAtomically(localFile(), QByteArray::fromStdString(text));
    co_return;
}

bool ServerInfoNotifier::isFavorite(const std::string& courseId) const {
    return m_prefs && std::find(m_prefs->favorites.begin(), m_prefs->favorites.end(), courseId) !=
                          m_prefs->favorites.end();
}

void ServerInfoNotifier::setFavorite(const std::string& courseId) {
    if (isFavorite(courseId))
        return;
    if (m_prefs)
        m_prefs->favorites.push_back(courseId);
    startDetached(saveCourseData(), "saving the preferences");
    Q_EMIT changed();
}

void ServerInfoNotifier::clearFavorite(const std::string& courseId) {
    if (m_prefs) {
        auto& favorites = m_prefs->favorites;
        if (const auto it = std::find(favorites.begin(), favorites.end(), courseId);
            it != favorites.end())
            favorites.erase(it);
    }
    startDetached(saveCourseData(), "saving the preferences");
    Q_EMIT changed();
}

QCoro::Task<> ServerInfoNotifier::setPrefs(std::optional<QString> host,
                                           std::optional<QString> token) {
    // Requests started from here on use the new values, even before they are
    // stored.
    m_server = host;
    m_token = token;

    if (host) {
        const std::unique_ptr<QSettings> settings = openSettings();
        settings->setValue(QLatin1String(serverKey), *host);
        settings->sync();
        if (settings->status() != QSettings::NoError)
            throw StorageError(
                QStringLiteral("cannot store the Canvas host in %1").arg(settings->fileName()));
    }
    if (token)
        co_await writeToken(*token);
    co_await saveCourseData();
    Q_EMIT changed();
}

std::unique_ptr<QSettings> ServerInfoNotifier::openSettings() const {
    if (m_options.settingsFile.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(m_options.settingsFile, QSettings::IniFormat);
}

QCoro::Task<std::optional<QString>> ServerInfoNotifier::readToken() {
    const std::unique_ptr<QKeychain::ReadPasswordJob, DeleteLater> job(
        new QKeychain::ReadPasswordJob(m_options.keychainService, this));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(QLatin1String(tokenKey));
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw keychainError(*job, "read");
    co_return job->textData();
}

QCoro::Task<> ServerInfoNotifier::writeToken(QString token) {
    const std::unique_ptr<QKeychain::WritePasswordJob, DeleteLater> job(
        new QKeychain::WritePasswordJob(m_options.keychainService, this));
    job->setAutoDelete(false);
    // Never the plain-text fallback: without a keyring the token is not kept.
    job->setInsecureFallback(false);
    job->setKey(QLatin1String(tokenKey));
    job->setTextData(token);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError)
        throw keychainError(*job, "store");
}

CanvasTransport::Credentials ServerInfoNotifier::credentials() const {
    if (!m_server || !m_token)
        throw NoCredentials();
    return {*m_server, *m_token};
}

HeaderList ServerInfoNotifier::headers() const {
    if (!m_token)
        throw NoCredentials();
    return {{"Authorization", CanvasTransport::authorizationValue(*m_token)}};
}

QCoro::Task<CanvasReply> ServerInfoNotifier::get(QString path) {
    const CanvasTransport::Credentials login = credentials();
    co_return co_await m_client->get(CanvasTransport::serverUrl(login.host, path), login);
}

QCoro::Task<CanvasReply> ServerInfoNotifier::getUri(QUrl uri) {
    const CanvasTransport::Credentials login = credentials();
    co_return co_await m_client->get(std::move(uri), login);
}

QCoro::Task<std::vector<Json>>
ServerInfoNotifier::getPaginated(QString path, std::optional<QueryParams> queryParams) {
    const CanvasTransport::Credentials login = credentials();
    const QUrl first =
        CanvasTransport::serverUrl(login.host, path, queryParams.value_or(QueryParams{}));
    co_return co_await m_client->getPaginated(first, login);
}

QCoro::Task<CanvasReply>
ServerInfoNotifier::postMultipart(FormFields fields, QUrl uri,
                                  std::vector<CanvasTransport::FilePart> files) {
    const CanvasTransport::Credentials login = credentials();
    co_return co_await m_client->postMultipart(std::move(uri), std::move(fields), std::move(files),
                                               login);
}

// ---------------------------------------------------------------- loading

namespace {

constexpr const char* configFileName = "velmora_config.json";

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

} // namespace

QCoro::Task<CanvasReply> ServerInfoNotifier::getSelf() {
    QPointer<ServerInfoNotifier> self(this);
    CanvasReply reply = co_await get(QStringLiteral("/api/v1/users/self"));
    if (!self)
        co_return reply;
    const Json json = requireObjectReply(reply);
    m_user = std::make_shared<const User>(User::fromJson(json));
    co_return reply;
}

QCoro::Task<std::vector<Course>> ServerInfoNotifier::getCourses() {
    QPointer<ServerInfoNotifier> self(this);
    const std::vector<Json> elements = co_await getPaginated(QStringLiteral("/api/v1/courses"));
    if (!self)
        co_return {};
    std::vector<Course> courses;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        Course course = json::readNested(elements[i], ("[" + std::to_string(i) + "]").c_str(),
                                         Course::fromJson);
        if (course.hasRole({"TeacherEnrollment", "TaEnrollment"}))
            courses.push_back(std::move(course));
    }
    // By id text, descending, character by character: "9" before "200" before "10".
    std::stable_sort(courses.begin(), courses.end(),
                     [](const Course& a, const Course& b) { return a.id > b.id; });

    if (!m_prefs)
        m_prefs = Preferences{};
    m_prefs->courses = courses;
    for (const Course& course : courses)
        addCourseInfo(course);
    startDetached(saveCourseData());
    Q_EMIT changed();
    co_return courses;
}

QCoro::Task<> ServerInfoNotifier::populateCourse(std::string courseId) {
    QPointer<ServerInfoNotifier> self(this);
    if (!m_user) {
        co_await getSelf();
        if (!self)
            co_return;
    }

    QueryParams query;
    query.emplace_back(QStringLiteral("state"), QStringList{QStringLiteral("active")});
    query.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("group_ids")});
    query.emplace_back(QStringLiteral("per_page"), QStringLiteral("50"));
    const std::vector<Json> enrollments =
        co_await getPaginated(coursePath(courseId, "/enrollments"), query);
    if (!self)
        co_return;
    if (const auto info = courseInfo(courseId))
        info->setEnrollments(enrollments);

    query.clear();
    query.emplace_back(QStringLiteral("per_page"), QStringLiteral("50"));
    const std::vector<Json> groups = co_await getPaginated(coursePath(courseId, "/groups"), query);
    if (!self)
        co_return;
    if (const auto info = courseInfo(courseId))
        info->setGroups(groups);

    const auto info = courseInfo(courseId);
    const std::vector<GroupPtr> filed = info ? info->groups() : std::vector<GroupPtr>{};
    for (const GroupPtr& group : filed) {
        const std::vector<Json> memberships = co_await getPaginated(
            QStringLiteral("/api/v1/groups/") + QString::fromStdString(group->id) +
            QStringLiteral("/memberships"));
        if (!self)
            co_return;
        for (const Json& membership : memberships) {
            json::requireObject(membership);
            group->memberIds.push_back(json::textForm(membership, "user_id"));
        }
    }

    query.clear();
    query.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("assignments")});
    const std::vector<Json> assignmentGroups =
        co_await getPaginated(coursePath(courseId, "/assignment_groups"), query);
    if (!self)
        co_return;
    if (const auto info = courseInfo(courseId))
        info->setAssignmentGroups(assignmentGroups);

    co_await getConfigFile(courseId);
    if (!self)
        co_return;
    Q_EMIT changed();
}

QCoro::Task<> ServerInfoNotifier::getUngraded(std::string courseId) {
    QPointer<ServerInfoNotifier> self(this);
    QueryParams query;
    query.emplace_back(QStringLiteral("student_ids"), QStringList{QStringLiteral("all")});
    query.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("group")});
    query.emplace_back(QStringLiteral("workflow_state"), QStringLiteral("submitted"));
    query.emplace_back(QStringLiteral("per_page"), QStringLiteral("150"));
    const std::vector<Json> elements =
        co_await getPaginated(coursePath(courseId, "/students/submissions"), query);
    if (!self)
        co_return;
    std::vector<SubmissionPtr> submissions;
    submissions.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i)
        submissions.push_back(std::make_shared<const Submission>(json::readNested(
            elements[i], ("[" + std::to_string(i) + "]").c_str(), Submission::fromJson)));
    if (const auto info = courseInfo(courseId))
        info->setUngradedSubmissions(std::move(submissions));
    Q_EMIT changed();
}

// ---------------------------------------------------------------- configuration sync

// The held configuration is returned as an explicit copy: QCoro's co_return
// moves from a non-const lvalue.
QCoro::Task<ConfigFile> ServerInfoNotifier::getConfigFile(std::string courseId) {
    QPointer<ServerInfoNotifier> self(this);
    const auto info = courseInfo(courseId);
    if (!info)
        throw UnknownCourse(courseId);
    const ConfigUploads::Revision startRevision = m_uploads.downloadStart(courseId);

    QueryParams query;
    query.emplace_back(QStringLiteral("content_types"),
                       QStringList{QStringLiteral("application/json")});
    query.emplace_back(QStringLiteral("search_term"), QStringLiteral("velmora"));
    const std::vector<Json> files = co_await getPaginated(coursePath(courseId, "/files"), query);
    if (!self)
        co_return ConfigFile{};

    std::optional<Json> fileId;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Json& file = files[i];
        if (!file.is_object())
            throw FormatError("[" + std::to_string(i) + "]", "expected an object");
        const Json* name = json::member(file, "filename");
        if (name && name->is_string() && name->get_ref<const std::string&>() == configFileName) {
            const Json* id = json::member(file, "id");
            if (id && !id->is_null() && !id->is_number_integer())
                throw FormatError("[" + std::to_string(i) + "].id", "expected an integer");
            fileId = id ? *id : Json(nullptr);
            break;
        }
    }

    if (!keepLocalConfig(courseId, startRevision) && (!fileId || fileId->is_null()))
        info->setConfigFile(ConfigFile{});
    if (!fileId || fileId->is_null())
        co_return ConfigFile(info->configFile());

    const CanvasReply metaReply = co_await get(QStringLiteral("/api/v1/files/") +
                                               QString::fromStdString(json::textForm(&*fileId)));
    if (!self)
        co_return ConfigFile{};
    requireSuccess(metaReply);
    const Json meta = requireObjectReply(metaReply);
    const Json* url = json::member(meta, "url");
    const Json* updatedAt = json::member(meta, "updated_at");
    if (!url || !updatedAt)
        throw FileNotFound(QString::fromLatin1(configFileName));
    if (!updatedAt->is_string())
        throw FormatError("updated_at", "expected a string");
    if (!url->is_string())
        throw FormatError("url", "expected a string");
    const auto serverTime = DateTime::parse(updatedAt->get_ref<const std::string&>());
    if (!serverTime)
        throw FormatError("updated_at", "not an ISO 8601 date-time");

    if (info->configUpdatedAt() && info->configUpdatedAt()->isAfter(*serverTime))
        co_return ConfigFile(info->configFile());
    if (keepLocalConfig(courseId, startRevision))
        co_return ConfigFile(info->configFile());

    info->setConfigUpdatedAt(*serverTime);
    const CanvasReply content =
        co_await getUri(QUrl(QString::fromStdString(url->get_ref<const std::string&>())));
    if (!self)
        co_return ConfigFile{};
    requireSuccess(content);
    ConfigFile config = ConfigFile::fromJson(content.json());
    // A change made while the file was on its way wins over the download.
    if (keepLocalConfig(courseId, startRevision))
        co_return ConfigFile(info->configFile());
    info->setConfigFile(config);
    co_return config;
}

bool ServerInfoNotifier::keepLocalConfig(const std::string& courseId,
                                         ConfigUploads::Revision startRevision) {
    if (m_uploads.mayReplace(courseId, startRevision))
        return false;
    // A change that failed to upload is tried again with the next download.
    if (m_uploads.unconfirmed(courseId) && !m_uploads.running(courseId))
        startDetached(setConfigFile(courseId));
    return true;
}

QCoro::Task<> ServerInfoNotifier::setConfigFile(std::string courseId) {
    if (!courseInfo(courseId))
        co_return;
    if (!m_uploads.start(courseId))
        co_return; // the running upload picks up the latest configuration
    QPointer<ServerInfoNotifier> self(this);
    try {
        do {
            const ConfigUploads::Revision revision = co_await uploadConfig(courseId);
            if (!self)
                co_return;
            m_uploads.confirmed(courseId, revision);
        } while (m_uploads.unconfirmed(courseId));
    } catch (...) {
        if (self)
            m_uploads.stopped(courseId);
        throw;
    }
    m_uploads.stopped(courseId);
}

QCoro::Task<ConfigUploads::Revision> ServerInfoNotifier::uploadConfig(std::string courseId) {
    QPointer<ServerInfoNotifier> self(this);
    const CanvasTransport::Credentials login = credentials();
    FormFields announcement;
    announcement.emplace_back(QStringLiteral("name"), QString::fromLatin1(configFileName));
    announcement.emplace_back(QStringLiteral("content_type"), QStringLiteral("application/json"));
    announcement.emplace_back(QStringLiteral("on_duplicate"), QStringLiteral("overwrite"));
    const QUrl announceUrl = CanvasTransport::serverUrl(login.host, coursePath(courseId, "/files"));
    const CanvasReply announced = co_await postMultipart(announcement, announceUrl);
    if (!self)
        co_return ConfigUploads::Revision{0};
    requireSuccess(announced);
    const Json ticket = requireObjectReply(announced);
    const Json* uploadUrl = json::member(ticket, "upload_url");
    if (!uploadUrl || !uploadUrl->is_string())
        throw FormatError("upload_url", "expected a string");
    const Json* params = json::member(ticket, "upload_params");
    if (!params || !params->is_object())
        throw FormatError("upload_params", "expected an object");
    FormFields fields;
    for (const auto& [key, value] : params->items()) {
        if (!value.is_string())
            throw FormatError("upload_params." + key, "expected a string");
        fields.emplace_back(QString::fromStdString(key),
                            QString::fromStdString(value.get<std::string>()));
    }

    const auto info = courseInfo(courseId);
    if (!info)
        co_return ConfigUploads::Revision{0};
    // Serialised now, after the first reply: this carries every change made
    // up to this point.
    const ConfigUploads::Revision revision = m_uploads.revision(courseId);
    const QByteArray content = QByteArray::fromStdString(info->configFile().toText());

    const QUrl target(QString::fromStdString(uploadUrl->get<std::string>()));
    std::vector<CanvasTransport::FilePart> parts;
    parts.push_back({QStringLiteral("file"), QString::fromLatin1(configFileName),
                     "application/json; charset=utf-8", content});
    const CanvasReply uploaded =
        co_await postMultipart(std::move(fields), target, std::move(parts));
    if (!self)
        co_return ConfigUploads::Revision{0};
    if (uploaded.status >= 300 && uploaded.status < 400) {
        // Canvas's confirm address; on the Canvas host it needs the token,
        // which the transport adds there and only there.
        const QUrl confirm = target.resolved(QUrl(QString::fromUtf8(uploaded.header("location"))));
        const CanvasReply done = co_await getUri(confirm);
        if (!self)
            co_return ConfigUploads::Revision{0};
        requireSuccess(done);
    } else {
        // 201 Created (or a plain 2xx): the upload is complete.
        requireSuccess(uploaded);
    }
    co_return revision;
}

void ServerInfoNotifier::configChanged(const std::string& courseId) {
    const auto info = courseInfo(courseId);
    if (info)
        m_uploads.changed(courseId);
    startDetached(setConfigFile(courseId));
    if (info)
        info->assignUngradedSubmissions();
    Q_EMIT changed();
}

void ServerInfoNotifier::setGrading(const std::string& assignmentId, const std::string& courseId,
                                    AssignmentGrading grading) {
    if (const auto info = courseInfo(courseId))
        info->configFile().assignments.insert_or_assign(assignmentId, std::move(grading));
    configChanged(courseId);
}

void ServerInfoNotifier::setGroupGrading(const std::string& courseId, GroupGrading grading,
                                         const std::string& groupId) {
    if (const auto info = courseInfo(courseId))
        info->configFile().groups.insert_or_assign(groupId, std::move(grading));
    configChanged(courseId);
}

void ServerInfoNotifier::setStudentGrading(const std::string& courseId, StudentGrading grading,
                                           const std::string& userId) {
    if (const auto info = courseInfo(courseId))
        info->configFile().students.insert_or_assign(userId, std::move(grading));
    configChanged(courseId);
}

bool ServerInfoNotifier::hasUnsavedConfig(const std::string& courseId) const {
    return m_uploads.unconfirmed(courseId);
}

} // namespace velmora

#include "course/course_cache.h"

#include "support/atomic_file.h"
#include "json/json_body_reader.h"
#include "support/local_errors.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrentRun>

namespace velmora {

namespace {

using Snapshot = CourseCache::Snapshot;

std::string dumped(const Json& json) {
    // Records hold what a JSON parser gave them, so the text is valid UTF-8;
    // were it not, a mangled character costs less than a lost cache.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Writes `,"key":[...]` with one element per record, each dumped on its own:
// a document of the whole course would hold several times the text's size.
template <typename List, typename ToJson>
void appendList(std::string& out, const char* key, const List& list, ToJson&& toJson) {
    out += ",\"";
    out += key;
    out += "\":[";
    bool first = true;
    for (const auto& record : list) {
        if (!first)
            out += ',';
        first = false;
        out += dumped(toJson(record));
    }
    out += ']';
}

// One object: "format_version", "host", "saved_at", then the lists
// "enrollments", "sections", "groups", "assignment_groups", the configuration file's own
// JSON as "config", "ungraded" (null when not read yet) and the acting "user"
// (null when not known).
// Records keep Canvas's member names.
std::string fileText(const std::string& host, const QDateTime& savedAt, const UserPtr& user,
                     const std::vector<EnrollmentPtr>& enrollments,
                     const std::vector<SectionPtr>& sections,
                     const std::vector<Group>& groups,
                     const std::vector<AssignmentGroupPtr>& assignmentGroups,
                     const ConfigFile& config, const std::vector<SubmissionPtr>& ungraded,
                     bool ungradedRead) {
    std::string out = "{\"format_version\":" + std::to_string(CourseCache::formatVersion);
    out += ",\"host\":" + dumped(host);
    out += ",\"saved_at\":" + dumped(savedAt.toUTC().toString(Qt::ISODateWithMs).toStdString());
    appendList(out, "enrollments", enrollments, [](const EnrollmentPtr& e) { return e->toJson(); });
    appendList(out, "sections", sections, [](const SectionPtr& s) { return s->toJson(); });
    // The members are the cache's own addition to Canvas's group object.
    appendList(out, "groups", groups, [](const Group& group) {
        Json json = group.toJson();
        json["member_ids"] = group.memberIds;
        return json;
    });
    appendList(out, "assignment_groups", assignmentGroups,
               [](const AssignmentGroupPtr& g) { return g->toJson(); });
    out += ",\"config\":" + config.toText();
    if (ungradedRead)
        appendList(out, "ungraded", ungraded, [](const SubmissionPtr& s) { return s->toJson(); });
    else
        out += ",\"ungraded\":null";
    out += ",\"user\":" + (user ? dumped(user->toJson()) : std::string("null"));
    out += '}';
    return out;
}

// The folder is the cache's own: a link standing in its place would send the
// files elsewhere, so it is replaced by the folder.
void makePrivateFolder(const QString& folder) {
    if (QFileInfo(folder).isSymLink() && !QFile::remove(folder))
        throw StorageError(
            QStringLiteral("cannot replace the symbolic link %1 by a folder").arg(folder));
    AtomicFile::makePrivateDirectory(folder);
}

const Json& requiredMember(const Json& object, const char* key) {
    const Json* value = json::member(object, key);
    if (!value)
        throw FormatError(key, "required member is missing");
    return *value;
}

template <typename Read> auto readList(const Json& file, const char* key, Read&& read) {
    return json::readArray(requiredMember(file, key), key, std::forward<Read>(read));
}

// Null for a file of another format version or host; throws FormatError or a
// JSON exception for content that does not read. The parsed text is left in
// `file` for the caller to free.
std::shared_ptr<Snapshot> readSnapshot(const QByteArray& text, const std::string& host,
                                       Json& file) {
    file = JsonBodyReader::parse(std::string_view(text.constData(), std::size_t(text.size())));
    json::requireObject(file);
    const Json* version = json::member(file, "format_version");
    if (!version || !version->is_number_integer() ||
        version->get<std::int64_t>() != CourseCache::formatVersion)
        return nullptr;
    if (json::stringOr(file, "host", "") != host)
        return nullptr;

    auto snapshot = std::make_shared<Snapshot>();
    snapshot->savedAt = QDateTime::fromString(
        QString::fromStdString(json::requiredString(file, "saved_at")), Qt::ISODateWithMs);
    if (!snapshot->savedAt.isValid())
        throw FormatError("saved_at", "not an ISO 8601 date-time");
    snapshot->enrollments = readList(file, "enrollments", [](const Json& element) {
        return std::make_shared<const Enrollment>(Enrollment::fromJson(element));
    });
    // Files kept before sections were kept have none: the next read fills them.
    if (json::member(file, "sections"))
        snapshot->sections = readList(file, "sections", [](const Json& element) {
            return std::make_shared<const Section>(Section::fromJson(element));
        });
    snapshot->groups = readList(file, "groups", [](const Json& element) {
        Group group = Group::fromJson(element);
        group.memberIds = readList(element, "member_ids", [](const Json& id) {
            if (!id.is_string())
                throw FormatError({}, "expected a string");
            return id.get<std::string>();
        });
        return std::make_shared<Group>(std::move(group));
    });
    snapshot->assignmentGroups = readList(file, "assignment_groups", [](const Json& element) {
        return std::make_shared<const AssignmentGroup>(AssignmentGroup::fromJson(element));
    });
    snapshot->config =
        json::readNested(requiredMember(file, "config"), "config",
                         [](const Json& json) { return ConfigFile::fromJson(json); });
    if (const Json* ungraded = json::member(file, "ungraded"); ungraded && ungraded->is_null())
        snapshot->ungradedRead = false;
    else
        snapshot->ungraded = readList(file, "ungraded", [](const Json& element) {
        return std::make_shared<const Submission>(Submission::fromJson(element));
    });
    // Files kept before the user was kept with them have none.
    if (const Json* user = json::member(file, "user"); user && !user->is_null())
        snapshot->user = json::readNested(*user, "user", [](const Json& json) {
            return std::make_shared<const User>(User::fromJson(json));
        });
    return snapshot;
}

// Null for a file that is missing, being written, of another format version
// or host, or unreadable (which is removed). Freeing a large parsed file takes
// about as long as building its records, so `pool` frees it after the
// snapshot has been handed on.
std::shared_ptr<Snapshot> loadFile(const QString& path, const std::string& host,
                                   QThreadPool* pool) {
    QByteArray text;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        text = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return nullptr;
    }
    // The empty file that saves of earlier versions put in place first: that
    // save is writing.
    if (text.isEmpty())
        return nullptr;
    auto tree = std::make_unique<Json>();
    const auto freeLater = qScopeGuard([&tree, pool] {
        pool->start([tree = std::shared_ptr<Json>(std::move(tree))]() mutable { tree.reset(); });
    });
    try {
        if (auto snapshot = readSnapshot(text, host, *tree))
            return snapshot;
    } catch (const FormatError&) {
    } catch (const Json::exception&) {
    }
    QFile::remove(path);
    return nullptr;
}

} // namespace

CourseCache::CourseCache(QString directory, QString host)
    : m_folder(QDir(directory).filePath(QStringLiteral("courses")))
    , m_host(host.toStdString())
    , m_pool(std::make_unique<QThreadPool>()) {
    m_pool->setMaxThreadCount(1);
}

CourseCache::~CourseCache() = default;

QString CourseCache::filePath(const std::string& courseId) const {
    // Canvas ids are digits, but no id may name a path elsewhere or a hidden
    // file: slashes and dots are encoded too.
    const QByteArray name = QUrl::toPercentEncoding(QString::fromStdString(courseId), {}, ".");
    return m_folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".json");
}

QCoro::Task<> CourseCache::save(std::string courseId, Snapshot snapshot) {
    // The model changes its groups on this thread while the worker writes.
    std::vector<Group> groups;
    groups.reserve(snapshot.groups.size());
    for (const GroupPtr& group : snapshot.groups)
        groups.push_back(*group);

    auto write = [folder = m_folder, path = filePath(courseId), host = m_host,
                  savedAt = snapshot.savedAt, enrollments = std::move(snapshot.enrollments),
                  sections = std::move(snapshot.sections), groups = std::move(groups),
                  assignmentGroups = std::move(snapshot.assignmentGroups),
                  config = std::move(snapshot.config), ungraded = std::move(snapshot.ungraded),
                  ungradedRead = snapshot.ungradedRead,
                  user = std::move(snapshot.user)]() -> QString {
        try {
            const std::string text = fileText(host, savedAt, user, enrollments, sections, groups,
                                              assignmentGroups, config, ungraded, ungradedRead);
            makePrivateFolder(folder);
            AtomicFile::write(path, QByteArray::fromStdString(text));
            return {};
        } catch (const StorageError& error) {
            return QString::fromStdString(error.what());
        } catch (const std::exception& error) {
            return QStringLiteral("cannot write %1: %2").arg(path, QString::fromUtf8(error.what()));
        }
    };
    // Only copies go to the worker: nothing here refers to `this` after the
    // wait, so the cache may be gone when the write ends.
    const QString problem = co_await QtConcurrent::run(m_pool.get(), std::move(write));
    if (!problem.isEmpty())
        throw StorageError(problem);
}

QCoro::Task<std::optional<CourseCache::Snapshot>> CourseCache::load(std::string courseId) {
    auto read = [path = filePath(courseId), host = m_host, pool = m_pool.get()] {
        return loadFile(path, host, pool);
    };
    // A shared pointer, as the awaited future hands out a copy of its result.
    const std::shared_ptr<Snapshot> snapshot =
        co_await QtConcurrent::run(m_pool.get(), std::move(read));
    if (!snapshot)
        co_return std::nullopt;
    co_return std::move(*snapshot);
}

void CourseCache::removeAll() {
    // Best effort: what stays is either from another host, which a load
    // drops, or replaced by the next save of its course.
    QDir(m_folder).removeRecursively();
}

} // namespace velmora

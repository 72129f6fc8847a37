/*
 * Talks to Canvas's file and folder addresses through a session, one coroutine per operation.
 * Methods that use a member again after waiting first take a QPointer to this object, because it
 * may be destroyed while the reply is on its way, and they test it before going on. Replies passed
 * to m_observe go there before their status is judged, so refusals are seen too. An upload takes
 * two calls: the ticket returned by announce is what upload needs to send the bytes. Locking and
 * folder calls hand back the raw reply instead of failing on its status.
 */
#include "canvas/course_files.h"

#include "canvas/canvas_errors.h"
#include "canvas/canvas_session.h"
#include "canvas/course_path.h"
#include "canvas/log_redactor.h"

#include <QPointer>

namespace velmora {

// Only a reference to the session is kept, so the session must outlive this object. The observer
// is called without a test for emptiness, and an empty std::function would throw
// std::bad_function_call there.
CourseFiles::CourseFiles(const CanvasSession& session,
                         std::function<void(const CanvasReply&)> observe, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_observe(std::move(observe)) {}

// Arguments are taken by value because the coroutine frame needs them after the caller's own
// strings may be gone. No QPointer is needed here, as no member is touched after the wait.
QCoro::Task<std::vector<CanvasFile>> CourseFiles::search(std::string courseId, QString searchTerm,
                                                         QString contentType,
                                                         std::string fileName) {
    QueryParams query;
    query.emplace_back(QStringLiteral("content_types"), QStringList{contentType});
    query.emplace_back(QStringLiteral("search_term"), searchTerm);
    // Canvas's largest page: the fewest requests.
    query.emplace_back(QStringLiteral("per_page"), QStringLiteral("100"));
    const std::vector<Json> files =
        co_await m_session.getPaginated(coursePath(courseId, "/files"), query);
    // Other files of the search are not read.
    std::vector<CanvasFile> named;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Json& file = files[i];
        if (!file.is_object())
            throw FormatError("[" + std::to_string(i) + "]", "expected an object");
        // The search term may match more than the wanted file, so the name is compared exactly and
        // with case: "Data.json" is passed over when "data.json" is asked for. Only a match is
        // converted, so an odd record of another file cannot fail the search.
        const Json* name = json::member(file, "filename");
        if (name && name->is_string() && name->get_ref<const std::string&>() == fileName) {
            // The index, as "[3]", is passed as the record's path. The temporary string lives
            // until the whole expression ends, so its c_str() stays valid throughout the call.
            CanvasFile copy =
                json::readNested(file, ("[" + std::to_string(i) + "]").c_str(), CanvasFile::fromJson);
            if (copy.id)
                named.push_back(std::move(copy));
        }
    }
    co_return named;
}

// Checks run from reply to record: a tolerated 404, then any other failure, then missing keys,
// then unusable values.
QCoro::Task<std::optional<CanvasFile>> CourseFiles::metadata(std::string fileId, QString fileName,
                                                             bool mayBeGone) {
    QPointer<CourseFiles> self(this);
    const CanvasReply reply =
        co_await m_session.get(QStringLiteral("/api/v1/files/") + QString::fromStdString(fileId));
    // The same empty result also stands for a destroyed CourseFiles, even when mayBeGone is false.
    if (!self)
        co_return std::nullopt;
    m_observe(reply);
    if (reply.status == 404 && mayBeGone)
        co_return std::nullopt;
    reply.requireSuccess();
    const Json json = reply.jsonObject();
    // Without both there is nothing to download: the file counts as missing.
    if (!json::member(json, "url") || !json::member(json, "updated_at"))
        throw FileNotFound(fileName);
    CanvasFile meta = CanvasFile::fromJson(json);
    // A key can be present and still hold nothing usable: "url": "" gets past the check for the
    // key and ends here.
    if (!meta.url || meta.url->empty() || !meta.updatedAt)
        throw FileNotFound(fileName);
    co_return std::optional<CanvasFile>(std::move(meta));
}

// Touches no member once the reply is there, hence no QPointer; the reply is not passed to
// m_observe either.
QCoro::Task<std::optional<QByteArray>> CourseFiles::download(QUrl url, bool mayBeGone) {
    const CanvasReply content = co_await m_session.getUri(std::move(url));
    if (content.status == 404 && mayBeGone)
        co_return std::nullopt;
    content.requireSuccess();
    co_return std::optional<QByteArray>(content.body);
}

QCoro::Task<UploadTicket> CourseFiles::announce(std::string courseId, QString name,
                                                QString contentType,
                                                std::optional<std::string> folderId) {
    QPointer<CourseFiles> self(this);
    FormFields announcement;
    announcement.emplace_back(QStringLiteral("name"), name);
    announcement.emplace_back(QStringLiteral("content_type"), contentType);
    announcement.emplace_back(QStringLiteral("on_duplicate"), QStringLiteral("overwrite"));
    if (folderId)
        announcement.emplace_back(QStringLiteral("parent_folder_id"),
                                  QString::fromStdString(*folderId));
    const CanvasReply announced = co_await m_session.postMultipart(
        announcement, m_session.url(coursePath(courseId, "/files")));
    // A default ticket only means that the object is gone; a refused announcement throws in
    // requireSuccess below.
    if (!self)
        co_return UploadTicket{};
    m_observe(announced);
    announced.requireSuccess();
    co_return UploadTicket::fromJson(announced.jsonObject());
}

// Posts the file to the ticket's address, then either returns that reply or, on a 3xx status,
// fetches the confirm address and returns its reply instead.
QCoro::Task<CanvasReply> CourseFiles::upload(UploadTicket ticket, CanvasTransport::FilePart file) {
    QPointer<CourseFiles> self(this);
    FormFields fields;
    // The ticket's parameters go back unchanged, in the order the ticket holds them.
    for (const auto& [key, value] : ticket.uploadParams)
        fields.emplace_back(QString::fromStdString(key), QString::fromStdString(value));
    const QUrl target(QString::fromStdString(ticket.uploadUrl));
    // The file goes nowhere in clear text.
    if (!target.isValid() || target.scheme() != QLatin1String("https") || target.host().isEmpty())
        throw FormatError("upload_url", "not an https address: " +
                                            LogRedactor::redactedUrl(target).toStdString());
    // The form field's name comes from the ticket and replaces whatever the caller had set.
    file.field = QString::fromStdString(ticket.fileParam);
    std::vector<CanvasTransport::FilePart> parts;
    parts.push_back(std::move(file));
    const CanvasReply uploaded =
        co_await m_session.postMultipart(std::move(fields), target, std::move(parts));
    // Tested before the second request, which reads m_session again.
    if (!self)
        co_return CanvasReply{};
    // With 201 the reply is returned at once, with 404 requireSuccess throws, and with 303 the
    // code goes on to the confirm address.
    if (uploaded.status < 300 || uploaded.status >= 400) {
        // 201 Created (or a plain 2xx): the upload is complete.
        uploaded.requireSuccess();
        co_return uploaded;
    }
    // Canvas's confirm address; on the Canvas host it needs the token, which
    // the transport adds there and only there.
    const QUrl confirm = target.resolved(QUrl(QString::fromUtf8(uploaded.header("location"))));
    // Tested after resolving, so a relative location such as "/done" takes https from the upload
    // address and passes, while a full http address is refused.
    if (confirm.scheme() != QLatin1String("https"))
        throw NetworkError(QNetworkReply::InsecureRedirectError,
                           QStringLiteral("refused to follow the upload to a plain address"));
    const CanvasReply done = co_await m_session.getUri(confirm);
    if (!self)
        co_return CanvasReply{};
    m_observe(done);
    done.requireSuccess();
    co_return done;
}

// The path is appended as given after a closing slash, so it should not begin with one: course "7"
// and "a/b" give "/api/v1/courses/7/folders/by_path/a/b".
QCoro::Task<CanvasReply> CourseFiles::folderByPath(std::string courseId, QString path) {
    QPointer<CourseFiles> self(this);
    const CanvasReply reply =
        co_await m_session.get(coursePath(courseId, "/folders/by_path/") + path);
    // The reply belongs to the coroutine, so it can still be returned when the object is gone;
    // only the observer is skipped.
    if (self)
        m_observe(reply);
    co_return reply;
}

QCoro::Task<CanvasReply> CourseFiles::makeLockedFolder(std::string courseId, QString name) {
    QPointer<CourseFiles> self(this);
    FormFields fields;
    // Made locked and hidden at once, so no file is ever in it unlocked.
    fields.emplace_back(QStringLiteral("name"), name);
    // "/" names the course's root folder as the parent.
    fields.emplace_back(QStringLiteral("parent_folder_path"), QStringLiteral("/"));
    fields.emplace_back(QStringLiteral("locked"), QStringLiteral("true"));
    fields.emplace_back(QStringLiteral("hidden"), QStringLiteral("true"));
    const CanvasReply made =
        co_await m_session.postMultipart(fields, m_session.url(coursePath(courseId, "/folders")));
    if (self)
        m_observe(made);
    co_return made;
}

QCoro::Task<CanvasReply> CourseFiles::lockFolder(std::string folderId) {
    QPointer<CourseFiles> self(this);
    FormFields fields;
    fields.emplace_back(QStringLiteral("locked"), QStringLiteral("true"));
    fields.emplace_back(QStringLiteral("hidden"), QStringLiteral("true"));
    const CanvasReply locked = co_await m_session.putMultipart(
        QStringLiteral("/api/v1/folders/") + QString::fromStdString(folderId), fields);
    if (self)
        m_observe(locked);
    co_return locked;
}

// Sends only the locked field, unlike lockFolder, which also hides.
QCoro::Task<CanvasReply> CourseFiles::lockFile(std::string fileId) {
    QPointer<CourseFiles> self(this);
    FormFields fields;
    fields.emplace_back(QStringLiteral("locked"), QStringLiteral("true"));
    const CanvasReply reply = co_await m_session.putMultipart(
        QStringLiteral("/api/v1/files/") + QString::fromStdString(fileId), fields);
    if (self)
        m_observe(reply);
    co_return reply;
}

} // namespace velmora

#include "file_store.h"

#include "canvas_json.h"
#include "seed_loader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

namespace velmora::sandbox {

namespace {

// Errors in the shape S3 sends them.
HttpReply storageError(int status, const char* code, const QByteArray& message) {
    return HttpReply::text(status, "application/xml",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" +
                               QByteArray(code) + "</Code><Message>" +
                               QString::fromUtf8(message).toHtmlEscaped().toUtf8() +
                               "</Message><RequestId>" +
                               SeedLoader::makeUuid().left(16).toLatin1() + "</RequestId></Error>");
}

QString guessContentType(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("json"))
        return QStringLiteral("application/json");
    if (suffix == QLatin1String("txt"))
        return QStringLiteral("text/plain");
    if (suffix == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    if (suffix == QLatin1String("md"))
        return QStringLiteral("text/markdown");
    return QStringLiteral("application/octet-stream");
}

// "report.json" -> "report-1.json", "report-2.json", ... as Canvas renames duplicates.
QString uniqueName(const QString& name, const Json& files) {
    const auto taken = [&files](const QString& candidate) {
        const std::string wanted = candidate.toStdString();
        for (const auto& file : files) {
            if (textOf(file, "display_name") == wanted)
                return true;
        }
        return false;
    };
    if (!taken(name))
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = stem + QLatin1Char('-') + QString::number(n) + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace

FileStore::FileStore(SandboxState& state)
    : state_(state)
    , folders_(state) {}

HttpReply FileStore::beginUpload(Json& course, const Json& user, const FormData& fields) {
    const auto field = [&fields](const char* name) {
        const FormData::Part* part = fields.part(QString::fromLatin1(name));
        return part ? QString::fromUtf8(part->data) : QString();
    };
    const QString name = field("name");
    if (name.isEmpty())
        return HttpReply::error(400, "name is required");
    const QString onDuplicate = field("on_duplicate");
    if (!onDuplicate.isEmpty() && onDuplicate != QLatin1String("overwrite") &&
        onDuplicate != QLatin1String("rename"))
        return HttpReply::json(400, {{"message", "invalid on_duplicate option"}});

    // "folder" is the older name of "parent_folder_path".
    const FormData::Part* path = fields.part(QStringLiteral("parent_folder_path"));
    if (!path)
        path = fields.part(QStringLiteral("folder"));
    const FormData::Part* folderId = fields.part(QStringLiteral("parent_folder_id"));
    if (path && folderId)
        return HttpReply::json(400, {{"message", "Can't set folder path and folder id"}});
    Json* folder = nullptr;
    if (folderId)
        folder = folders_.find(course, QString::fromUtf8(folderId->data).toLongLong());
    else if (path)
        folder = &folders_.assertPath(course, QString::fromUtf8(path->data));
    // A folder of one's choosing takes a right on its contents; an unknown
    // id leaves the file in the root folder.
    const qint64 userId = idOf(user);
    if (folder && !state_.grants(course, userId, "manage_files_add") &&
        !state_.grants(course, userId, "manage_files_edit") &&
        !state_.grants(course, userId, "manage_files_delete"))
        return HttpReply::json(401, Json::parse(R"({"status":"unauthorized","errors":)"
                                                R"([{"message":"user not authorized to )"
                                                R"(perform that action"}]})"));
    if (!folder)
        folder = &folders_.root(course);

    SandboxState::PendingUpload upload;
    upload.folderId = idOf(*folder);
    upload.fileId = state_.newFileId();
    upload.courseId = idOf(course);
    upload.userId = idOf(user);
    upload.name = name;
    upload.contentType =
        field("content_type").isEmpty() ? guessContentType(name) : field("content_type");
    upload.renameOnDuplicate = onDuplicate == QLatin1String("rename");
    upload.uuid = SeedLoader::makeUuid();
    const QByteArray token = SeedLoader::makeUuid().toLatin1() + SeedLoader::makeUuid().toLatin1();
    state_.uploads[token] = upload;

    Json reply = {
        {"file_param", "file"},
        {"progress", nullptr},
        {"upload_url", QString(QStringLiteral("https://") + state_.uploadHost +
                               QStringLiteral("/files_api/upload/") + QString::fromLatin1(token))
                           .toStdString()},
        {"upload_params",
         {{"filename", name.toStdString()}, {"content_type", upload.contentType.toStdString()}}},
    };
    return HttpReply::json(200, reply);
}

HttpReply FileStore::handle(const RecordedRequest& request) {
    // A presigned address together with a second credential is refused, the
    // way S3 refuses it; the token must never reach this host.
    if (request.hasHeader("Authorization"))
        return storageError(400, "InvalidArgument",
                            "Only one auth mechanism allowed; only the X-Amz-Algorithm query "
                            "parameter, Signature query string parameter or the Authorization "
                            "header should be specified");
    const QStringList segments = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (request.method == "POST" && segments.size() == 3 &&
        segments[0] == QLatin1String("files_api") && segments[1] == QLatin1String("upload"))
        return receive(segments[2].toLatin1(), request);
    if (request.method == "GET" && segments.size() >= 5 &&
        segments[0] == QLatin1String("files_api") && segments[1] == QLatin1String("files"))
        return serve(segments, request);
    return storageError(404, "NoSuchKey", "The specified key does not exist.");
}

HttpReply FileStore::receive(const QByteArray& token, const RecordedRequest& request) {
    auto it = state_.uploads.find(token);
    if (it == state_.uploads.end() || it->second.received)
        return storageError(403, "AccessDenied", "Invalid or expired upload token");
    SandboxState::PendingUpload& upload = it.value();

    const auto form = FormData::parse(request.header("Content-Type"), request.body);
    if (!form || !form->multipart)
        return storageError(400, "MalformedPOSTRequest",
                            "The body of your POST request is not well-formed "
                            "multipart/form-data.");
    int files = 0;
    for (const auto& part : form->parts)
        files += part.isFile ? 1 : 0;
    if (files != 1 || !form->parts.last().isFile ||
        form->parts.last().name != QLatin1String("file"))
        return storageError(400, "InvalidArgument",
                            "POST requires exactly one file upload per request, in a field "
                            "named \"file\" after all other fields.");
    // The parameters are signed: every one must come back unchanged, and no other.
    const QList<QPair<QString, QString>> expected = {{"filename", upload.name},
                                                     {"content_type", upload.contentType}};
    for (const auto& [name, value] : expected) {
        const FormData::Part* part = form->part(name);
        if (!part || part->isFile || QString::fromUtf8(part->data) != value)
            return storageError(403, "AccessDenied",
                                "Invalid according to Policy: Policy Condition failed: [\"eq\", "
                                "\"$" +
                                    name.toUtf8() + "\", \"" + value.toUtf8() + "\"]");
    }
    for (const auto& part : form->parts) {
        if (!part.isFile && part.name != QLatin1String("filename") &&
            part.name != QLatin1String("content_type"))
            return storageError(403, "AccessDenied",
                                "Invalid according to Policy: Extra input fields: " +
                                    part.name.toUtf8());
    }
    upload.content = form->parts.last().data;
    upload.received = true;

    const QByteArray canvas = "https://" + state_.canvasHost.toLatin1();
    if (state_.redirectUploads) {
        return HttpReply::redirect(302, canvas + "/api/v1/files/" +
                                            QByteArray::number(upload.fileId) +
                                            "/create_success?uuid=" + upload.uuid.toLatin1());
    }
    SandboxState::PendingUpload done = upload;
    state_.uploads.erase(it);
    Json* file = commit(done);
    if (!file)
        return storageError(404, "NoSuchBucket", "The course no longer exists.");
    HttpReply reply = HttpReply::json(201, fileJson(*state_.course(done.courseId), *file));
    reply.setHeader("Location", canvas + "/api/v1/files/" + QByteArray::number(done.fileId) +
                                    "?include%5B%5D=enhanced_preview_url");
    return reply;
}

HttpReply FileStore::confirmUpload(qint64 fileId, const QString& uuid, const Json& user) {
    for (auto it = state_.uploads.begin(); it != state_.uploads.end(); ++it) {
        SandboxState::PendingUpload& upload = it.value();
        if (upload.fileId != fileId)
            continue;
        if (upload.uuid != uuid)
            return HttpReply::error(400, "invalid uuid");
        if (!upload.received)
            return HttpReply::error(400, "the file has not been uploaded");
        const Json* course = state_.course(upload.courseId);
        if (!course || !state_.grants(*course, idOf(user), "manage_files_add"))
            return HttpReply::json(401, Json::parse(R"({"status":"unauthorized","errors":)"
                                                    R"([{"message":"user not authorized to )"
                                                    R"(perform that action"}]})"));
        SandboxState::PendingUpload done = upload;
        state_.uploads.erase(it);
        Json* file = commit(done);
        if (!file)
            return HttpReply::error(404, "The specified resource does not exist.");
        return HttpReply::json(200, fileJson(*state_.course(done.courseId), *file));
    }
    // Confirming twice gives the file again.
    const auto found = state_.file(fileId);
    if (found.item && QString::fromStdString(textOf(*found.item, "uuid")) == uuid)
        return HttpReply::json(200, fileJson(*found.course, *found.item));
    return HttpReply::error(404, "The specified resource does not exist.");
}

Json* FileStore::commit(SandboxState::PendingUpload& upload) {
    Json* course = state_.course(upload.courseId);
    if (!course)
        return nullptr;
    // First, as it may add the course's folders: members of the course move then.
    const Json* folder = folders_.find(*course, upload.folderId);
    const qint64 folderId = idOf(folder ? *folder : folders_.root(*course));
    if (!course->contains("files"))
        (*course)["files"] = Json::array();
    Json& files = (*course)["files"];

    // Duplicates are those of the same name in the same folder.
    Json sameFolder = Json::array();
    for (const auto& file : files) {
        if (idOf(folders_.folderOf(*course, file)) == folderId)
            sameFolder.push_back({{"display_name", textOf(file, "display_name")}});
    }
    QString displayName = upload.name;
    QString floor;
    if (upload.renameOnDuplicate) {
        displayName = uniqueName(upload.name, sameFolder);
    } else {
        // Overwriting replaces the earlier file with a new one under a new id;
        // the old id is gone, and its lock with it.
        const std::string name = upload.name.toStdString();
        for (auto it = files.begin(); it != files.end();) {
            if (textOf(*it, "display_name") == name &&
                idOf(folders_.folderOf(*course, *it)) == folderId) {
                const QString updated = QString::fromStdString(textOf(*it, "updated_at"));
                if (floor.isEmpty() || QDateTime::fromString(updated, Qt::ISODate) >
                                           QDateTime::fromString(floor, Qt::ISODate))
                    floor = updated;
                it = files.erase(it);
            } else {
                ++it;
            }
        }
    }
    const std::string stamp = state_.nextTimestamp(floor).toStdString();
    Json file = {
        {"id", upload.fileId},
        {"uuid", upload.uuid.toStdString()},
        {"folder_id", folderId},
        {"display_name", displayName.toStdString()},
        {"filename", upload.name.toStdString()},
        {"content_type", upload.contentType.toStdString()},
        {"created_at", stamp},
        {"updated_at", stamp},
        {"modified_at", stamp},
    };
    QStringDecoder utf8(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = utf8.decode(upload.content);
    if (utf8.hasError())
        file["content_base64"] = upload.content.toBase64().toStdString();
    else
        file["content"] = upload.content.toStdString();
    files.push_back(file);
    return &files.back();
}

Json FileStore::fileJson(Json& course, const Json& file) {
    CanvasJson::FileView view;
    view.hidden = folders_.fileHidden(course, file);
    return CanvasJson(state_).file(file, view);
}

HttpReply FileStore::serve(const QStringList& segments, const RecordedRequest& request) {
    const QByteArray expires = request.query.queryItemValue("expires").toLatin1();
    const QByteArray signature = request.query.queryItemValue("signature").toLatin1();
    const QByteArray signedText =
        segments[2].toLatin1() + '/' + segments[3].toLatin1() + '/' + expires;
    if (signature != state_.sign(signedText))
        return storageError(403, "SignatureDoesNotMatch",
                            "The request signature we calculated does not match the signature "
                            "you provided.");
    if (expires.toLongLong() < QDateTime::currentSecsSinceEpoch())
        return storageError(403, "AccessDenied", "Request has expired");
    const auto found = state_.file(segments[2].toLongLong());
    if (!found.item || QString::fromStdString(textOf(*found.item, "uuid")) != segments[3])
        return storageError(404, "NoSuchKey", "The specified key does not exist.");
    HttpReply reply = HttpReply::text(200, CanvasJson::fileContentType(*found.item).toUtf8(),
                                      CanvasJson::fileContent(*found.item));
    reply.setHeader("Content-Disposition",
                    "attachment; filename=\"" +
                        QString::fromStdString(textOf(*found.item, "display_name")).toUtf8() + '"');
    reply.setHeader("ETag", '"' + state_.sign(CanvasJson::fileContent(*found.item)).left(32) + '"');
    return reply;
}

QByteArray FileStore::downloadUrl(const Json& file) const {
    const QByteArray id = QByteArray::number(idOf(file));
    const QByteArray uuid = QByteArray::fromStdString(textOf(file, "uuid"));
    const QByteArray expires = QByteArray::number(QDateTime::currentSecsSinceEpoch() + 3600);
    const QString name = QString::fromStdString(textOf(file, "display_name"));
    return "https://" + state_.uploadHost.toLatin1() + "/files_api/files/" + id + '/' + uuid + '/' +
           QUrl::toPercentEncoding(name.isEmpty() ? QStringLiteral("file") : name) +
           "?expires=" + expires + "&signature=" + state_.sign(id + '/' + uuid + '/' + expires);
}

} // namespace velmora::sandbox

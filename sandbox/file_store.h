#pragma once

#include "folder_tree.h"
#include "form_data.h"
#include "http_reply.h"
#include "recorded_request.h"
#include "sandbox_state.h"

#include <QByteArray>
#include <QString>

namespace velmora::sandbox {

// Course files: the three-step upload and the storage host that holds the
// bytes. The storage host is a different host name from the Canvas host, as
// on real installations (S3, inst-fs), and it refuses any request that
// carries an "Authorization" header.
class FileStore {
public:
    explicit FileStore(SandboxState& state);

    // Step 1, on the Canvas host: reserves a file id and names the upload
    // address. "parent_folder_id" or "parent_folder_path" (whose missing
    // folders are made at once, as Canvas's assert_path makes them) name the
    // folder; without either the file goes to the root folder.
    HttpReply beginUpload(Json& course, const Json& user, const FormData& fields);
    // Step 3 in the redirect mode, on the Canvas host: the file becomes visible.
    HttpReply confirmUpload(qint64 fileId, const QString& uuid, const Json& user);
    // Everything sent to the storage host: upload addresses and file bytes.
    HttpReply handle(const RecordedRequest& request);

    // A signed, expiring address of the file's bytes on the storage host.
    QByteArray downloadUrl(const Json& file) const;

private:
    HttpReply receive(const QByteArray& token, const RecordedRequest& request);
    HttpReply serve(const QStringList& segments, const RecordedRequest& request);
    Json* commit(SandboxState::PendingUpload& upload);
    Json fileJson(Json& course, const Json& file);

    SandboxState& state_;
    FolderTree folders_;
};

} // namespace velmora::sandbox

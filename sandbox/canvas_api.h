#pragma once

#include "canvas_json.h"
#include "file_store.h"
#include "folder_tree.h"
#include "form_data.h"
#include "http_reply.h"
#include "query_params.h"
#include "recorded_request.h"
#include "sandbox_state.h"

#include <QDateTime>
#include <QStringList>
#include <map>
#include <unordered_map>
#include <vector>

namespace velmora::sandbox {

// Everything sent to the Canvas host: the REST calls under /api/v1, the file
// download address that hands over to the storage host, and SpeedGrader.
class CanvasApi {
public:
    CanvasApi(SandboxState& state, FileStore& files);

    HttpReply handle(const RecordedRequest& request);

    // Stored items in the order lists give them, with their ids.
    struct SortedById {
        std::vector<const Json*> items;
        std::vector<qint64> ids; // of the items, ascending
    };

private:
    struct Call {
        const RecordedRequest& request;
        QStringList segments;
        QueryParams params;
        FormData form;
        Json* user = nullptr; // whose token came with the request
    };

    HttpReply route(Call& call);
    HttpReply api(Call& call);
    HttpReply download(Call& call, qint64 fileId);
    Json* authenticate(const Call& call) const;

    HttpReply self(Call& call);
    HttpReply courses(Call& call);
    HttpReply course(Call& call, Json& course);
    HttpReply enrollments(Call& call, Json& course);
    HttpReply sections(Call& call, Json& course);
    HttpReply groups(Call& call, Json& course);
    HttpReply memberships(Call& call, Json& group);
    HttpReply assignmentGroups(Call& call, Json& course);
    HttpReply submissions(Call& call, Json& course);
    HttpReply files(Call& call, Json& course);
    HttpReply file(Call& call, qint64 fileId);
    // PUT /api/v1/files/:id: "name", "locked", "hidden", "lock_at", "unlock_at".
    HttpReply updateFile(Call& call, qint64 fileId);
    // How the caller sees a file of the course.
    CanvasJson::FileView fileView(Json& course, const Json& file, qint64 userId);

    // Folders: one by id, the chain down to a path, a new one (in `parent`,
    // or as the call's "parent_folder_id" / "parent_folder_path" say), and
    // "name", "locked", "hidden", "lock_at", "unlock_at" changed.
    HttpReply folder(Call& call, Json& course, Json& folder);
    HttpReply folderByPath(Call& call, Json& course, const QStringList& path);
    HttpReply createFolder(Call& call, Json& course, const Json* parent);
    HttpReply updateFolder(Call& call, Json& course, Json& folder);
    // Whether a staff member may see hidden and locked files and folders.
    bool canViewHidden(const Json& course, qint64 userId) const;

    // A page of `items` with its "link" header.
    static HttpReply page(const Json& items, const QByteArray& link);
    QString listUrl(const Call& call) const;
    HttpReply speedGrader(const Call& call, Json& course);
    void addThrottleHeaders(HttpReply& reply, const Json* user, double cost);

    SandboxState& state_;
    FileStore& files_;
    CanvasJson json_;
    FolderTree folders_;

    struct Bucket {
        double remaining = 700.0;
        QDateTime updated;
    };
    std::map<qint64, Bucket> buckets_; // by user id

    // A course's stored submissions in the order lists give them (by id),
    // all of them and by assignment id, so that a page neither walks every
    // submission of the course nor sorts its list again. Rebuilt when the
    // state's revision changes or the submission array moves or changes
    // length; a submission changed in place is read afresh by every list,
    // and none changes its id or its assignment.
    struct SubmissionIndex {
        quint64 revision = 0;
        const Json* first = nullptr;
        std::size_t size = 0;
        SortedById all;
        std::unordered_map<qint64, SortedById> byAssignment;
    };
    const SubmissionIndex& submissionIndex(const Json& course);
    std::map<qint64, SubmissionIndex> submissionIndexes_; // by course id
};

} // namespace velmora::sandbox

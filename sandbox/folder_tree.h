#pragma once

#include "sandbox_state.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace velmora::sandbox {

// A course's folders as Canvas keeps them: one root folder, "course files",
// and folders below it by "parent_folder_id". A folder's lock reaches every
// file and folder below it; so does its hidden state, which only keeps what it
// holds out of the lists of those who cannot see hidden files.
//
// Stored folders are {"id", "name", "parent_folder_id" (null for the root),
// "locked", "hidden", "lock_at", "unlock_at", "position", "created_at",
// "updated_at"} in the course's "folders"; a file names its folder by
// "folder_id" (the root when it has none).
class FolderTree {
public:
    static constexpr const char* rootName = "course files";

    explicit FolderTree(SandboxState& state);

    // The course's root folder, made when the course has none.
    Json& root(Json& course);
    Json* find(Json& course, qint64 id);
    // A folder of any course, with its course.
    SandboxState::Found find(qint64 id);
    // The folder that holds the file.
    Json& folderOf(Json& course, const Json& file);

    // Canvas's resolve_path: the folders from the root down to the one at
    // `path` (relative to the root, "a/b"); empty when there is none. Without
    // `withHiddenAndLocked`, a hidden or locked folder is not followed.
    std::vector<Json*> resolve(Json& course, const QStringList& path, bool withHiddenAndLocked);
    // Canvas's assert_path: the folder at `path`, making those that are
    // missing (unlocked and visible). A leading "course files" names the root.
    Json& assertPath(Json& course, const QString& path);
    // A new folder in `parent`; a name taken there gets " 2", " 3", ...
    Json& make(Json& course, qint64 parentId, QString name);

    // Locked by itself or a folder above it (by "locked", or by "lock_at" /
    // "unlock_at" around now).
    bool locked(Json& course, const Json& folder);
    bool hidden(Json& course, const Json& folder);
    // "course files/a/b".
    QString fullName(Json& course, const Json& folder);
    // Whether a file is kept from those who cannot see hidden files: locked
    // by itself or by its folder.
    bool fileLocked(Json& course, const Json& file);
    bool fileHidden(Json& course, const Json& file);

    // The folder as Canvas's API shows it; `canViewHidden` for staff.
    Json json(Json& course, const Json& folder, bool canViewHidden);

private:
    static bool lockedItself(const Json& item);
    Json* parentOf(Json& course, const Json& folder);
    qint64 newFolderId() const;

    SandboxState& state_;
};

} // namespace velmora::sandbox

#include "folder_tree.h"

#include <QDateTime>
#include <algorithm>

namespace velmora::sandbox {

namespace {

Json& foldersOf(Json& course) {
    Json& folders = course["folders"];
    if (!folders.is_array())
        folders = Json::array();
    return folders;
}

bool flag(const Json& item, std::string_view key) {
    const Json* value = memberOf(item, key);
    return value && value->is_boolean() && value->get<bool>();
}

QDateTime timeOf(const Json& item, std::string_view key) {
    const Json* value = memberOf(item, key);
    if (!value || !value->is_string())
        return {};
    return QDateTime::fromString(QString::fromStdString(value->get<std::string>()),
                                 Qt::ISODateWithMs);
}

// Guards against a parent chain that loops in data a test wrote.
constexpr int deepest = 64;

} // namespace

FolderTree::FolderTree(SandboxState& state)
    : state_(state) {}

Json& FolderTree::root(Json& course) {
    Json& folders = foldersOf(course);
    for (auto& folder : folders) {
        const Json* parent = memberOf(folder, "parent_folder_id");
        if ((!parent || parent->is_null()) && textOf(folder, "name") == rootName)
            return folder;
    }
    qint64 id = idOf(course, "files_folder_id");
    if (id == 0)
        id = newFolderId();
    course["files_folder_id"] = id;
    const std::string stamp = textOf(course, "created_at");
    folders.push_back({{"id", id},
                       {"name", rootName},
                       {"parent_folder_id", nullptr},
                       {"position", nullptr},
                       {"created_at", stamp.empty() ? Json(nullptr) : Json(stamp)},
                       {"updated_at", stamp.empty() ? Json(nullptr) : Json(stamp)}});
    return folders.back();
}

Json* FolderTree::find(Json& course, qint64 id) {
    for (auto& folder : foldersOf(course)) {
        if (idOf(folder) == id)
            return &folder;
    }
    return nullptr;
}

SandboxState::Found FolderTree::find(qint64 id) {
    for (auto& course : state_.data["courses"]) {
        if (course.contains("folders")) {
            if (Json* folder = find(course, id))
                return {folder, &course};
        } else if (idOf(course, "files_folder_id") == id) {
            return {&root(course), &course};
        }
    }
    return {};
}

Json& FolderTree::folderOf(Json& course, const Json& file) {
    if (Json* folder = find(course, idIn(memberOf(file, "folder_id"))))
        return *folder;
    return root(course);
}

Json* FolderTree::parentOf(Json& course, const Json& folder) {
    const qint64 parent = idIn(memberOf(folder, "parent_folder_id"));
    return parent == 0 ? nullptr : find(course, parent);
}

std::vector<Json*> FolderTree::resolve(Json& course, const QStringList& path,
                                       bool withHiddenAndLocked) {
    std::vector<Json*> chain{&root(course)};
    for (const QString& name : path) {
        if (name.isEmpty())
            continue;
        const std::string wanted = name.toStdString();
        Json* next = nullptr;
        for (auto& folder : foldersOf(course)) {
            if (idIn(memberOf(folder, "parent_folder_id")) != idOf(*chain.back()) ||
                textOf(folder, "name") != wanted)
                continue;
            if (!withHiddenAndLocked && (lockedItself(folder) || flag(folder, "hidden")))
                continue;
            next = &folder;
            break;
        }
        if (!next)
            return {};
        chain.push_back(next);
    }
    return chain;
}

Json& FolderTree::assertPath(Json& course, const QString& path) {
    QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!names.isEmpty() && names.front() == QLatin1String(rootName))
        names.removeFirst();
    Json* current = &root(course);
    for (const QString& name : names) {
        const qint64 parentId = idOf(*current);
        Json* found = nullptr;
        for (auto& folder : foldersOf(course)) {
            if (idIn(memberOf(folder, "parent_folder_id")) == parentId &&
                textOf(folder, "name") == name.toStdString()) {
                found = &folder;
                break;
            }
        }
        current = found ? found : &make(course, parentId, name);
    }
    return *current;
}

Json& FolderTree::make(Json& course, qint64 parentId, QString name) {
    // As Canvas stores names: never empty, no slashes.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.trimmed().isEmpty())
        name = QStringLiteral("folder");
    Json& folders = foldersOf(course);
    int position = 0;
    QStringList taken;
    for (const auto& folder : folders) {
        if (idIn(memberOf(folder, "parent_folder_id")) != parentId)
            continue;
        ++position;
        taken << QString::fromStdString(textOf(folder, "name"));
    }
    if (taken.contains(name)) {
        int n = 2;
        while (taken.contains(name + QLatin1Char(' ') + QString::number(n)))
            ++n;
        name += QLatin1Char(' ') + QString::number(n);
    }
    const std::string stamp = state_.nextTimestamp().toStdString();
    folders.push_back({{"id", newFolderId()},
                       {"name", name.toStdString()},
                       {"parent_folder_id", parentId},
                       {"locked", false},
                       {"hidden", false},
                       {"lock_at", nullptr},
                       {"unlock_at", nullptr},
                       {"position", position + 1},
                       {"created_at", stamp},
                       {"updated_at", stamp}});
    return folders.back();
}

bool FolderTree::lockedItself(const Json& item) {
    if (flag(item, "locked"))
        return true;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime lockAt = timeOf(item, "lock_at");
    const QDateTime unlockAt = timeOf(item, "unlock_at");
    return (lockAt.isValid() && now > lockAt) || (unlockAt.isValid() && now < unlockAt);
}

bool FolderTree::locked(Json& course, const Json& folder) {
    const Json* current = &folder;
    for (int depth = 0; current && depth < deepest; ++depth) {
        if (lockedItself(*current))
            return true;
        current = parentOf(course, *current);
    }
    return false;
}

bool FolderTree::hidden(Json& course, const Json& folder) {
    const Json* current = &folder;
    for (int depth = 0; current && depth < deepest; ++depth) {
        if (flag(*current, "hidden"))
            return true;
        current = parentOf(course, *current);
    }
    return false;
}

QString FolderTree::fullName(Json& course, const Json& folder) {
    QStringList names;
    const Json* current = &folder;
    for (int depth = 0; current && depth < deepest; ++depth) {
        names.prepend(QString::fromStdString(textOf(*current, "name")));
        current = parentOf(course, *current);
    }
    return names.join(QLatin1Char('/'));
}

bool FolderTree::fileLocked(Json& course, const Json& file) {
    return lockedItself(file) || locked(course, folderOf(course, file));
}

bool FolderTree::fileHidden(Json& course, const Json& file) {
    return flag(file, "hidden") || hidden(course, folderOf(course, file));
}

Json FolderTree::json(Json& course, const Json& folder, bool canViewHidden) {
    const qint64 id = idOf(folder);
    int files = 0;
    for (const auto& file : arrayOf(course, "files"))
        files += idOf(folderOf(course, file)) == id && (canViewHidden || !flag(file, "hidden"));
    int folders = 0;
    for (const auto& sub : arrayOf(course, "folders"))
        folders += idIn(memberOf(sub, "parent_folder_id")) == id &&
                   (canViewHidden || !flag(sub, "hidden"));
    const QString base = QString(QStringLiteral("https://") + state_.canvasHost +
                                 QStringLiteral("/api/v1/folders/") + QString::number(id));
    const bool isHidden = hidden(course, folder);
    const Json* parent = memberOf(folder, "parent_folder_id");
    return {
        {"id", id},
        {"name", textOf(folder, "name")},
        {"full_name", fullName(course, folder).toStdString()},
        {"position", folder.value("position", Json(nullptr))},
        {"parent_folder_id", parent ? *parent : Json(nullptr)},
        {"context_type", "Course"},
        {"context_id", idOf(course)},
        {"unlock_at", folder.value("unlock_at", Json(nullptr))},
        {"lock_at", folder.value("lock_at", Json(nullptr))},
        {"created_at", folder.value("created_at", Json(nullptr))},
        {"updated_at", folder.value("updated_at", Json(nullptr))},
        {"locked", flag(folder, "locked")},
        {"folders_url", QString(base + QStringLiteral("/folders")).toStdString()},
        {"files_url", QString(base + QStringLiteral("/files")).toStdString()},
        {"files_count", files},
        {"folders_count", folders},
        {"hidden", isHidden},
        {"locked_for_user", !canViewHidden && (lockedItself(folder) || flag(folder, "hidden"))},
        {"hidden_for_user", !canViewHidden && isHidden},
        {"for_submissions", false},
    };
}

qint64 FolderTree::newFolderId() const {
    qint64 highest = 512000;
    for (const auto& course : state_.data["courses"]) {
        highest = std::max(highest, idOf(course, "files_folder_id"));
        for (const auto& folder : arrayOf(course, "folders"))
            highest = std::max(highest, idOf(folder));
    }
    return highest + 1;
}

} // namespace velmora::sandbox

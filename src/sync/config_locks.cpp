#include "sync/config_locks.h"

#include "canvas/canvas_errors.h"
#include "canvas/course_files.h"

#include <QPointer>
#include <algorithm>

namespace velmora {

namespace {

// Refusals for want of rights: the configuration stays readable to students.
bool refused(const CanvasReply& reply) {
    return reply.status == 401 || reply.status == 403;
}

// With Canvas's own message. A 401 here is a right the token's user lacks,
// not a bad token: that would have failed the search already.
QString refusalText(const CanvasReply& reply) {
    const QString message = reply.serverMessage();
    return message.isEmpty()
               ? QStringLiteral("Canvas refused it (status %1)").arg(reply.status)
               : QStringLiteral("Canvas refused it (status %1: %2)").arg(reply.status).arg(message);
}

// A folder of Canvas's API: its id, and whether it is locked and hidden.
std::pair<std::string, bool> readFolder(const Json& folder) {
    json::requireObject(folder);
    const Json* id = json::member(folder, "id");
    if (!id || !id->is_number_integer())
        throw FormatError("id", "expected an integer");
    const Json* locked = json::member(folder, "locked");
    const Json* hidden = json::member(folder, "hidden");
    return {json::textForm(id), locked && locked->is_boolean() && locked->get<bool>() && hidden &&
                                    hidden->is_boolean() && hidden->get<bool>()};
}

} // namespace

ConfigLocks::ConfigLocks(CourseFiles& files, QObject* parent)
    : QObject(parent)
    , m_files(files) {}

bool ConfigLocks::lookedUp(const std::string& courseId) const {
    const auto it = m_folders.find(courseId);
    return it != m_folders.end() && it->second.lookedUp;
}

void ConfigLocks::uploaded(const std::string& courseId, std::optional<std::string> folderId) {
    if (folderId)
        m_folders[courseId].uploadedTo = std::move(folderId);
}

std::optional<std::string> ConfigLocks::ownFolder(const std::string& courseId) const {
    const auto it = m_folders.find(courseId);
    if (it == m_folders.end())
        return std::nullopt;
    return it->second.id ? it->second.id : it->second.uploadedTo;
}

QCoro::Task<> ConfigLocks::lookUp(std::string courseId) {
    QPointer<ConfigLocks> self(this);
    const CanvasReply reply =
        co_await m_files.folderByPath(courseId, QString::fromLatin1(ConfigLocks::folderName));
    if (!self)
        co_return;
    Folder& folder = m_folders[courseId];
    folder.lookedUp = true;
    folder.id.reset();
    folder.locked = false;
    if (reply.status == 404)
        co_return;
    reply.requireSuccess();
    // The folders from the root down to it.
    const Json chain = reply.json();
    if (!chain.is_array() || chain.size() < 2)
        throw FormatError({}, "expected the folders down to \"" +
                                  std::string(ConfigLocks::folderName) + '"');
    std::tie(folder.id, folder.locked) = readFolder(chain.back());
}

// The id is given back as an explicit copy: QCoro's co_return moves from a
// non-const lvalue.
QCoro::Task<std::optional<std::string>> ConfigLocks::lockedFolder(std::string courseId) {
    QPointer<ConfigLocks> self(this);
    if (!m_folders[courseId].lookedUp) {
        co_await lookUp(courseId);
        if (!self)
            co_return std::nullopt;
    }
    {
        const Folder& folder = m_folders[courseId];
        // Locked already, or refused earlier in this run: no request.
        if ((folder.id && folder.locked) || !folder.refused.isEmpty())
            co_return std::optional<std::string>(folder.id);
    }
    if (!m_folders[courseId].id) {
        // Missing when last looked: another copy may have made it since.
        co_await lookUp(courseId);
        if (!self)
            co_return std::nullopt;
        const Folder& folder = m_folders[courseId];
        if (folder.id && folder.locked)
            co_return std::optional<std::string>(folder.id);
    }
    if (!m_folders[courseId].id) {
        const CanvasReply made =
            co_await m_files.makeLockedFolder(courseId, QString::fromLatin1(ConfigLocks::folderName));
        if (!self)
            co_return std::nullopt;
        Folder& folder = m_folders[courseId];
        if (refused(made)) {
            folder.refused = refusalText(made);
            noteExposure(courseId);
            co_return std::nullopt;
        }
        made.requireSuccess();
        const Json json = made.jsonObject();
        const Json* name = json::member(json, "name");
        if (name && name->is_string() &&
            name->get_ref<const std::string&>() == ConfigLocks::folderName) {
            std::tie(folder.id, folder.locked) = readFolder(json);
            noteExposure(courseId);
            co_return std::optional<std::string>(folder.id);
        }
        // Another copy made one at the same moment (Canvas numbered this
        // one): the first made is everybody's.
        co_await lookUp(courseId);
        if (!self)
            co_return std::nullopt;
        if (!m_folders[courseId].id)
            throw FormatError("name", "the new folder is not found by its path");
        if (m_folders[courseId].locked)
            co_return std::optional<std::string>(m_folders[courseId].id);
    }
    const CanvasReply locked = co_await m_files.lockFolder(*m_folders[courseId].id);
    if (!self)
        co_return std::nullopt;
    Folder& folder = m_folders[courseId];
    if (refused(locked)) {
        folder.refused = refusalText(locked);
    } else {
        locked.requireSuccess();
        folder.locked = readFolder(locked.jsonObject()).second;
    }
    noteExposure(courseId);
    co_return std::optional<std::string>(folder.id);
}

QCoro::Task<std::vector<std::pair<std::string, DateTime>>>
ConfigLocks::lockOthers(std::string courseId, std::vector<CanvasFile> copies) {
    QPointer<ConfigLocks> self(this);
    const std::optional<std::string> own = ownFolder(courseId);
    // Refusals of copies that are gone or locked by now are over.
    auto& refusals = m_lockRefusals[courseId];
    std::erase_if(refusals, [&](const auto& entry) {
        return std::none_of(copies.begin(), copies.end(), [&](const CanvasFile& copy) {
            return *copy.id == entry.first && !copy.locked;
        });
    });
    std::vector<std::pair<std::string, DateTime>> locked;
    for (const CanvasFile& copy : copies) {
        // This application's copy is locked by its folder; a refused one is
        // not asked again until Canvas replaces it.
        if (copy.locked || (own && copy.folderId == own) ||
            m_lockRefusals[courseId].contains(*copy.id))
            continue;
        const CanvasReply reply = co_await m_files.lockFile(*copy.id);
        if (!self)
            co_return locked;
        if (reply.status == 404)
            continue; // replaced meanwhile: the next search finds the new one
        if (refused(reply)) {
            m_lockRefusals[courseId][*copy.id] = refusalText(reply);
            continue;
        }
        reply.requireSuccess();
        const CanvasFile done = CanvasFile::fromJson(reply.jsonObject());
        if (done.updatedAt)
            locked.emplace_back(*copy.id, *done.updatedAt);
    }
    noteExposure(courseId);
    co_return locked;
}

void ConfigLocks::noteExposure(const std::string& courseId) {
    QString reason;
    if (const auto folder = m_folders.find(courseId); folder != m_folders.end())
        reason = folder->second.refused;
    if (const auto refusals = m_lockRefusals.find(courseId);
        reason.isEmpty() && refusals != m_lockRefusals.end() && !refusals->second.empty())
        reason = refusals->second.begin()->second;
    QString& held = m_exposed[courseId];
    if (held == reason)
        return;
    held = reason;
    Q_EMIT exposureChanged(courseId);
}

QString ConfigLocks::exposure(const std::string& courseId) const {
    const auto it = m_exposed.find(courseId);
    return it == m_exposed.end() ? QString() : it->second;
}

} // namespace velmora

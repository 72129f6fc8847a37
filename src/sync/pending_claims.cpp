#include "sync/pending_claims.h"

#include <algorithm>
#include <unordered_set>

namespace velmora {

void PendingClaims::drop(const std::string& courseId, Kind kind,
                         const std::vector<std::string>& ids) {
    const auto it = m_pending.find(courseId);
    if (it == m_pending.end())
        return;
    const std::unordered_set<std::string> dropped(ids.begin(), ids.end());
    std::erase_if(it->second, [&](const Pending& pending) {
        return pending.claim.kind == kind && dropped.contains(pending.claim.id);
    });
    if (it->second.empty())
        m_pending.erase(it);
}

void PendingClaims::add(const std::string& courseId,
                        std::vector<ConfigMerge::PendingClaim> claims, Revision revision) {
    if (claims.empty())
        return;
    auto& pending = m_pending[courseId];
    // Where each entry's claim is pending, by kind and id.
    std::unordered_map<std::string, std::size_t> at[2];
    const auto slot = [&](Kind kind) -> auto& { return at[kind == Kind::group ? 1 : 0]; };
    for (std::size_t i = 0; i < pending.size(); ++i)
        slot(pending[i].claim.kind).emplace(pending[i].claim.id, i);
    for (ConfigMerge::PendingClaim& claim : claims) {
        auto& index = slot(claim.kind);
        if (const auto earlier = index.find(claim.id); earlier != index.end()) {
            Pending& kept = pending[earlier->second];
            claim.replacedGrader = kept.claim.replacedGrader;
            claim.replacedStamp = kept.claim.replacedStamp;
            kept = {std::move(claim), revision};
        } else {
            index.emplace(claim.id, pending.size());
            pending.push_back({std::move(claim), revision});
        }
    }
}

void PendingClaims::withdraw(const std::string& courseId, Kind kind, const std::string& id) {
    const auto it = m_pending.find(courseId);
    if (it == m_pending.end())
        return;
    std::erase_if(it->second, [&](const Pending& held) {
        return held.claim.kind == kind && held.claim.id == id;
    });
    if (it->second.empty())
        m_pending.erase(it);
}

void PendingClaims::landed(const std::string& courseId, Revision revision) {
    const auto it = m_pending.find(courseId);
    if (it == m_pending.end())
        return;
    std::erase_if(it->second, [&](const Pending& pending) { return pending.revision <= revision; });
    if (it->second.empty())
        m_pending.erase(it);
}

std::vector<ConfigMerge::PendingClaim> PendingClaims::of(const std::string& courseId) const {
    std::vector<ConfigMerge::PendingClaim> claims;
    if (const auto it = m_pending.find(courseId); it != m_pending.end())
        for (const Pending& pending : it->second)
            claims.push_back(pending.claim);
    return claims;
}

} // namespace velmora

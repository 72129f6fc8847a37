#pragma once

#include "grading/config_merge.h"
#include "sync/config_uploads.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

// Per course, the claims made here that the server does not hold yet, each
// with the revision of the change that made it and what it replaced: a
// download's merge leaves them be, or lets them give way to a colleague's
// change made meanwhile.
class PendingClaims {
public:
    using Revision = ConfigUploads::Revision;
    using Kind = ConfigMerge::Takeover::Kind;

    // Claims of `ids` made anyway: what was pending for them is over.
    void drop(const std::string& courseId, Kind kind, const std::vector<std::string>& ids);
    // Claims made by the change of `revision`. A claim of an entry already
    // pending keeps what the earlier one replaced: the server never had it.
    void add(const std::string& courseId, std::vector<ConfigMerge::PendingClaim> claims,
             Revision revision);
    // The claim gave way to the server's entry.
    void withdraw(const std::string& courseId, Kind kind, const std::string& id);
    // Forgets the claims that an upload carrying `revision` landed.
    void landed(const std::string& courseId, Revision revision);
    std::vector<ConfigMerge::PendingClaim> of(const std::string& courseId) const;

private:
    struct Pending {
        ConfigMerge::PendingClaim claim;
        Revision revision; // the change that made it
    };
    std::unordered_map<std::string, std::vector<Pending>> m_pending;
};

} // namespace velmora

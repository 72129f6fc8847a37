#include "views/staff/staff_claims.h"

namespace velmora {

StaffClaims::StaffClaims(const ConfigFile& config) {
    for (const auto& [id, claim] : config.assignments)
        if (claim.graderId) {
            Counts& counts = m_counts[*claim.graderId];
            ++counts.assignments;
            if (claim.grading == Grading::single)
                ++counts.singleAssignments;
        }
    for (const auto& [id, claim] : config.students)
        if (claim.graderId)
            ++m_counts[*claim.graderId].students;
    for (const auto& [id, claim] : config.groups)
        if (claim.graderId)
            ++m_counts[*claim.graderId].groups;
}

StaffClaims::Counts StaffClaims::of(const std::string& graderId) const {
    const auto it = m_counts.find(graderId);
    return it == m_counts.end() ? Counts{} : it->second;
}

} // namespace velmora

#pragma once

#include "grading/config_file.h"

#include <string>
#include <unordered_map>

namespace velmora {

// The claims of every grader in a grading configuration, counted in one pass:
// what the staff panel and the grader report show for each member.
class StaffClaims {
public:
    struct Counts {
        // Assignment entries naming the grader, whatever their grading mode.
        int assignments = 0;
        // Of those, the ones graded by that one grader alone.
        int singleAssignments = 0;
        int students = 0;
        int groups = 0;
    };

    explicit StaffClaims(const ConfigFile& config);

    // All zero for a grader the configuration does not name.
    Counts of(const std::string& graderId) const;

private:
    std::unordered_map<std::string, Counts> m_counts;
};

} // namespace velmora

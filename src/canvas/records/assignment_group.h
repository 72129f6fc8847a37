/*
 * Declares a named list of shared, read-only assignments that converts to and from JSON; copying a
 * group shares its assignments instead of duplicating them.
 */
#pragma once

#include "canvas/records/assignment.h"

#include <vector>

namespace velmora {

struct AssignmentGroup {
    std::string name;
    std::vector<AssignmentPtr> assignments;

    static AssignmentGroup fromJson(const Json& json);
    Json toJson() const;

    // Compares the assignments by value.
    bool operator==(const AssignmentGroup& other) const;
};

using AssignmentGroupPtr = std::shared_ptr<const AssignmentGroup>;

} // namespace velmora

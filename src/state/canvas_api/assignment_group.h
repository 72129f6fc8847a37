#pragma once

#include "assignment.h"

#include <vector>

namespace velmora {

struct AssignmentGroup {
    std::string name;
    std::vector<AssignmentPtr> assignments;

    static AssignmentGroup fromJson(const Json& json);
};

using AssignmentGroupPtr = std::shared_ptr<const AssignmentGroup>;

} // namespace velmora

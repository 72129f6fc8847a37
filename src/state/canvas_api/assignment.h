#pragma once

#include "json_fields.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

struct Assignment {
    std::string id;
    std::string name;
    double pointsPossible = 0.0;
    // How much of its work waits for a grade, as Canvas counts it for staff;
    // null when the reply does not say (it tells only those who may grade).
    std::optional<int> needsGradingCount;
    // The group set the assignment is handed in by ("group_category_id");
    // null for individual work.
    std::optional<std::string> groupCategoryId;

    static Assignment fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const Assignment&) const = default;
};

using AssignmentPtr = std::shared_ptr<const Assignment>;

} // namespace velmora

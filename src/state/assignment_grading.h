#pragma once

#include "canvas_api/json_fields.h"
#include "change_stamp.h"
#include "grading.h"

#include <optional>
#include <string>

namespace velmora {

// The grading mode of one assignment; `graderId` is the single grader.
struct AssignmentGrading {
    std::string assignmentId;
    Grading grading = Grading::undefined;
    std::optional<std::string> graderId;
    std::optional<ChangeStamp> stamp = std::nullopt; // last, so that it may be left out

    static AssignmentGrading fromJson(const Json& json);
    Json toJson() const;

    // Equal in the members other copies read, whatever the stamps.
    bool sameValue(const AssignmentGrading& other) const;
    bool operator==(const AssignmentGrading&) const = default;
};

} // namespace velmora

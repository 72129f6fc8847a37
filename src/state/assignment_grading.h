#pragma once

#include "canvas_api/json_fields.h"
#include "grading.h"

#include <optional>
#include <string>

namespace velmora {

// The grading mode of one assignment; `graderId` is the single grader.
struct AssignmentGrading {
    std::string assignmentId;
    Grading grading = Grading::undefined;
    std::optional<std::string> graderId;

    static AssignmentGrading fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const AssignmentGrading&) const = default;
};

} // namespace velmora

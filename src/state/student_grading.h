#pragma once

#include "canvas_api/json_fields.h"

#include <optional>
#include <string>

namespace velmora {

// The claim on one student; a null `graderId` means unclaimed.
struct StudentGrading {
    std::string studentId;
    std::optional<std::string> graderId;

    static StudentGrading fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const StudentGrading&) const = default;
};

} // namespace velmora

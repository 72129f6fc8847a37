#pragma once

#include "canvas_api/json_fields.h"
#include "change_stamp.h"

#include <optional>
#include <string>

namespace velmora {

// The claim on one student; a null `graderId` means unclaimed.
struct StudentGrading {
    std::string studentId;
    std::optional<std::string> graderId;
    std::optional<ChangeStamp> stamp = std::nullopt; // last, so that it may be left out

    static StudentGrading fromJson(const Json& json);
    Json toJson() const;

    // Equal in the members other copies read, whatever the stamps.
    bool sameValue(const StudentGrading& other) const;
    bool operator==(const StudentGrading&) const = default;
};

} // namespace velmora

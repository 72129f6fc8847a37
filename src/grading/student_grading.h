#pragma once

#include "json/json_fields.h"
#include "grading/change_stamp.h"
#include "grading/unknown_members.h"

#include <array>
#include <optional>
#include <string>

namespace velmora {

// The claim on one student; a null `graderId` means unclaimed.
struct StudentGrading {
    std::string studentId;
    std::optional<std::string> graderId;
    std::optional<ChangeStamp> stamp = std::nullopt; // after the values, so that it may be left out
    UnknownMembers unknown = {};

    static StudentGrading fromJson(const Json& json);
    Json toJson() const;

    // The members this record reads, in the order it writes them.
    static constexpr std::array<std::string_view, 4> members = {"studentId", "graderId",
                                                                "changedAt", "changedBy"};

    // Equal in the members other copies read, whatever the stamps.
    bool sameValue(const StudentGrading& other) const;
    bool operator==(const StudentGrading&) const = default;
};

} // namespace velmora

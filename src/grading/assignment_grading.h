#pragma once

#include "json/json_fields.h"
#include "grading/change_stamp.h"
#include "grading/grading.h"
#include "grading/unknown_members.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>

namespace velmora {

// The grading mode of one assignment; `graderId` is the single grader.
struct AssignmentGrading {
    std::string assignmentId;
    Grading grading = Grading::undefined;
    std::optional<std::string> graderId;
    std::optional<ChangeStamp> stamp = std::nullopt; // after the values, so that it may be left out
    // A mode set by a newer copy, as it names it; while set, `grading` is
    // undefined (the assignment's work goes to nobody) and the name is
    // written back as it came.
    std::optional<std::string> newerGrading = std::nullopt;
    UnknownMembers unknown = {};
    // The day by which the assignment's work should be graded: the extra
    // member "gradeBy" ("2027-01-12"), written after the listed members and
    // those of other copies. Copies that do not read it keep it as any
    // unknown member; one that is not such a date stays among `unknown`.
    std::optional<std::chrono::year_month_day> gradeBy = std::nullopt;

    static AssignmentGrading fromJson(const Json& json);
    Json toJson() const;

    // The members this record reads, in the order it writes them.
    static constexpr std::array<std::string_view, 5> members = {
        "assignmentId", "grading", "graderId", "changedAt", "changedBy"};

    static constexpr std::string_view gradeByMember = "gradeBy";
    // A calendar date as "gradeBy" holds it: YYYY-MM-DD, nothing else.
    static std::optional<std::chrono::year_month_day> parseDate(std::string_view text);
    static std::string dateText(std::chrono::year_month_day date);
    // Moves a well-formed "gradeBy" out of `unknown` into `gradeBy`.
    void takeGradeBy();

    // Equal in the members other copies read, whatever the stamps.
    bool sameValue(const AssignmentGrading& other) const;
    bool operator==(const AssignmentGrading&) const = default;
};

} // namespace velmora

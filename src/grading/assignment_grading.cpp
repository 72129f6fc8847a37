/*
 * Converts one assignment's grading entry between JSON and its record without losing what this
 * copy cannot interpret. Reading checks the types, keeps an unrecognised mode name aside and
 * collects unlisted members in `unknown`, from which a valid "gradeBy" date is then lifted.
 * Writing runs the other way and puts the date last, the order the direct text writer in
 * config_file.cpp also follows.
 */
#include "grading/assignment_grading.h"

#include <cstdio>

namespace velmora {

AssignmentGrading AssignmentGrading::fromJson(const Json& json) {
    json::requireObject(json);
    AssignmentGrading record;
    record.assignmentId = json::textForm(json, "assignmentId");
    // An absent or null mode leaves `grading` undefined; any other non-string throws.
    if (const Json* grading = json::member(json, "grading"); grading && !grading->is_null()) {
        if (!grading->is_string())
            throw FormatError("grading",
                              std::string("expected a string, got ") + grading->type_name());
        const std::string& name = grading->get_ref<const std::string&>();
        if (const std::optional<Grading> known = findGrading(name))
            record.grading = *known;
        else
            record.newerGrading = name;
    }
    record.graderId = json::optionalTextForm(json, "graderId");
    record.stamp = ChangeStamp::read(json);
    record.unknown = UnknownMembers::read(json, members);
    // Needs `unknown` filled first, since the date is taken from there.
    record.takeGradeBy();
    return record;
}

Json AssignmentGrading::toJson() const {
    Json json = Json::object();
    json["assignmentId"] = assignmentId;
    json["grading"] = newerGrading ? Json(*newerGrading) : Json(gradingName(grading));
    json["graderId"] = graderId ? Json(*graderId) : Json(nullptr);
    if (stamp)
        stamp->writeTo(json);
    // Members are placed by how many known ones precede them, so the known ones must all be in by
    // now and "gradeBy" must wait until after.
    Json placed = unknown.placedIn(std::move(json));
    if (gradeBy)
        placed[std::string(gradeByMember)] = dateText(*gradeBy);
    return placed;
}

std::optional<std::chrono::year_month_day> AssignmentGrading::parseDate(std::string_view text) {
    // The length test comes first and keeps every index below in range.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto number = [text](std::size_t at, std::size_t digits) -> int {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            // One non-digit spoils the whole field: "2027-1x-05" gives month -1 and no date.
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (y < 0 || m < 0 || d < 0)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(unsigned(m)),
                                           std::chrono::day(unsigned(d))};
    // Refuses days the calendar lacks, such as 2027-02-30.
    if (!date.ok())
        return std::nullopt;
    return date;
}

std::string AssignmentGrading::dateText(std::chrono::year_month_day date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()));
    return text;
}

void AssignmentGrading::takeGradeBy() {
    if (!unknown.contains(gradeByMember))
        return;
    UnknownMembers rest;
    for (const UnknownMembers::Member& member : unknown.members()) {
        if (member.name == gradeByMember && member.value.is_string()) {
            if (const auto date = parseDate(member.value.get_ref<const std::string&>())) {
                gradeBy = date;
                continue;
            }
        }
        // Keeps `after`, so the remaining members return to their old places.
        rest.add(member.after, member.name, member.value);
    }
    // Without a valid date `unknown` stays untouched.
    if (gradeBy)
        unknown = std::move(rest);
}

bool AssignmentGrading::sameValue(const AssignmentGrading& other) const {
    return assignmentId == other.assignmentId && grading == other.grading &&
           graderId == other.graderId && newerGrading == other.newerGrading &&
           gradeBy == other.gradeBy && unknown == other.unknown;
}

} // namespace velmora

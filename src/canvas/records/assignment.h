#pragma once

#include "json/date_time.h"
#include "json/json_fields.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

struct Assignment {
    std::string id;
    std::string name;
    double pointsPossible = 0.0;
    // When the work is due ("due_at"); null for none.
    std::optional<DateTime> dueAt;
    // How much of its work waits for a grade, as Canvas counts it for staff;
    // null when the reply does not say (it tells only those who may grade).
    std::optional<int> needsGradingCount;
    // Canvas hides who the student is while anonymous grading is on and the
    // grades are not posted ("anonymize_students"; a reply without it falls
    // back to "anonymous_grading").
    bool anonymousGrading = false;
    bool anonymizeStudents = false;
    // A group assignment ("group_category_id" set) is graded once per group
    // unless its students are graded individually.
    std::optional<std::string> groupCategoryId;
    bool gradeGroupStudentsIndividually = false;
    bool moderatedGrading = false;

    // Work whose student is not to be shown, and addressed by anonymous id.
    bool hidesStudents() const { return anonymizeStudents; }
    // One grade for the whole group: its members' work is one piece of work.
    bool gradedAsGroup() const { return groupCategoryId && !gradeGroupStudentsIndividually; }

    static Assignment fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const Assignment&) const = default;
};

using AssignmentPtr = std::shared_ptr<const Assignment>;

} // namespace velmora

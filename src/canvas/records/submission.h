#pragma once

#include "canvas/records/assignment.h"
#include "json/date_time.h"
#include "canvas/records/user.h"

#include <optional>

namespace velmora {

// A student's submission. Fields of type optional are null when the reply
// lacks the key (or, for `groupId`, holds null there).
struct Submission {
    std::string assignmentId;
    AssignmentPtr assignment;
    std::optional<std::string> body;
    std::vector<std::string> submissionComments;
    std::optional<std::string> htmlUrl;
    std::string id;
    std::string userId;
    std::string grade;
    std::optional<std::string> graderId;
    std::string workflowState;
    DateTime submittedAt = DateTime::fromUtcMicros(0);
    std::optional<DateTime> gradedAt;
    std::optional<std::string> groupId;
    UserPtr user;
    // "anonymous_id": the short id that names the work without its student;
    // null when the reply lacks the key.
    std::optional<std::string> anonymousId;

    static Submission fromJson(const Json& json);
    // Whether an element of a submission list waits for a grade, by Canvas's
    // own rule: handed in (a submission type is set), not excused, and either
    // pending review, or submitted or graded with no score or with a grade
    // given to an earlier attempt. Work that does not is never read whole, so
    // rows Canvas keeps for work not handed in need no submission time.
    static bool needsGrading(const Json& json);
    // Times are written to the microsecond, with "Z" only on UTC values, so
    // that fromJson gives back the same DateTime.
    Json toJson() const;

    // Compares the assignment and the user by value.
    bool operator==(const Submission& other) const;
};

using SubmissionPtr = std::shared_ptr<const Submission>;

} // namespace velmora

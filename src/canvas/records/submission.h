#pragma once

#include "canvas/records/assignment.h"
#include "json/date_time.h"
#include "canvas/records/user.h"

#include <array>
#include <optional>
#include <string_view>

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

    // The members of a submission object that fromJson and needsGrading
    // read, each null where the object lacks it. A reader that finds them
    // in the text itself reads a record without building the object.
    struct Members {
        enum Key {
            assignmentId,
            assignment,
            body,
            submissionComments,
            htmlUrl,
            id,
            userId,
            grade,
            graderId,
            workflowState,
            submittedAt,
            gradedAt,
            group,
            user,
            anonymousId,
            submissionType,
            excused,
            score,
            gradeMatchesCurrentSubmission,
            count
        };
        // By Key; each a null-terminated literal.
        static constexpr std::array<std::string_view, count> names = {
            "assignment_id", "assignment",   "body",
            "submission_comments", "html_url", "id",
            "user_id",       "grade",        "grader_id",
            "workflow_state", "submitted_at", "graded_at",
            "group",         "user",         "anonymous_id",
            "submission_type", "excused",    "score",
            "grade_matches_current_submission"};

        std::array<const Json*, count> values{};
        const Json* operator[](Key key) const { return values[key]; }
        // Looked up in `json`; FormatError when it is not an object.
        static Members of(const Json& json);
    };

    static Submission fromJson(const Json& json);
    static Submission fromMembers(const Members& members);
    // Whether an element of a submission list waits for a grade, by Canvas's
    // own rule: handed in (a submission type is set), not excused, and either
    // pending review, or submitted or graded with no score or with a grade
    // given to an earlier attempt. Work that does not is never read whole, so
    // rows Canvas keeps for work not handed in need no submission time.
    static bool needsGrading(const Json& json);
    static bool needsGrading(const Members& members);
    // Times are written to the microsecond, with "Z" only on UTC values, so
    // that fromJson gives back the same DateTime.
    Json toJson() const;

    // Compares the assignment and the user by value.
    bool operator==(const Submission& other) const;
};

using SubmissionPtr = std::shared_ptr<const Submission>;

} // namespace velmora

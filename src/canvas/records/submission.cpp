/*
 * Reads a Canvas submission, writes it back as JSON, and decides separately whether it waits for a
 * grade. Reading and the grading question both start from Members::of, which collects pointers to
 * the raw JSON members, so one Members can serve both without a second lookup. The grading
 * question works on those members and not on a Submission, because the record doesn't keep values
 * it needs, such as the score.
 */
#include "canvas/records/submission.h"

namespace velmora {

namespace {

// The comments arrive as JSON inside a string, so they are parsed a second time: the string
// ["good","late"] gives two comments. An empty array gives none, and an element that is not a
// string rejects the whole member.
std::vector<std::string> readComments(const Json& value) {
    if (!value.is_string())
        throw FormatError("submission_comments",
                          std::string("expected a string holding a JSON array, got ") +
                              value.type_name());
    Json decoded;
    try {
        decoded = json::parse(value.get_ref<const std::string&>());
    } catch (const FormatError& error) {
        // Rethrown under the member's name, so the error points at submission_comments and not at
        // a place inside the embedded text.
        throw FormatError("submission_comments", error.problem());
    }
    if (!decoded.is_array())
        throw FormatError("submission_comments", "text is not a JSON array");
    std::vector<std::string> comments;
    comments.reserve(decoded.size());
    for (const Json& comment : decoded) {
        if (!comment.is_string())
            throw FormatError("submission_comments", "array holds a value that is not a string");
        comments.push_back(comment.get<std::string>());
    }
    return comments;
}

// ISO 8601 as DateTime::parse reads it back unchanged.
std::string isoText(const DateTime& time) {
    // Only the first blank, between date and time, becomes a T; a text without a blank is returned
    // as it is.
    std::string text = time.toDisplayString();
    if (const auto blank = text.find(' '); blank != std::string::npos)
        text[blank] = 'T';
    return text;
}

// Compares by value when both pointers are set; otherwise equal only if both are null.
template <typename Record>
bool samePointee(const std::shared_ptr<const Record>& a, const std::shared_ptr<const Record>& b) {
    return a && b ? *a == *b : a == b;
}

} // namespace

// Keeps pointers into `json` and copies nothing, so `json` must outlive the result and stay
// unchanged while it is used. A member that is absent has a null pointer.
Submission::Members Submission::Members::of(const Json& json) {
    json::requireObject(json);
    Members members;
    // One index serves both names and values, so the order of the keys and that of the names must
    // match.
    for (std::size_t key = 0; key < count; ++key)
        members.values[key] = json::member(json, names[key].data());
    return members;
}

Submission Submission::fromJson(const Json& json) {
    return fromMembers(Members::of(json));
}

// Builds the record from members already looked up. The workflow state and a parsable submission
// time are required; several others may be absent. A failure throws before the record is returned.
Submission Submission::fromMembers(const Members& m) {
    Submission s;
    s.assignmentId = json::textForm(m[Members::assignmentId]);
    if (const Json* assignment = m[Members::assignment])
        s.assignment = std::make_shared<const Assignment>(
            json::readNested(*assignment, "assignment", Assignment::fromJson));
    s.body = json::nullableString(m[Members::body], "body");
    if (const Json* comments = m[Members::submissionComments])
        s.submissionComments = readComments(*comments);
    s.htmlUrl = json::nullableString(m[Members::htmlUrl], "html_url");
    s.id = json::textForm(m[Members::id]);
    s.userId = json::textForm(m[Members::userId]);
    s.grade = json::textForm(m[Members::grade]);
    // Only absence leaves graderId unset; a null is handed on to textForm, unlike anonymous_id
    // below.
    if (const Json* grader = m[Members::graderId])
        s.graderId = json::textForm(grader);
    s.workflowState = json::requiredString(m[Members::workflowState], "workflow_state");

    // submittedAt is not optional in the record, so a missing or unreadable time throws.
    const std::string submitted = json::requiredString(m[Members::submittedAt], "submitted_at");
    const auto submittedAt = DateTime::parse(submitted);
    if (!submittedAt)
        throw FormatError("submitted_at", "not an ISO 8601 date-time: \"" + submitted + "\"");
    s.submittedAt = *submittedAt;

    if (const Json* graded = m[Members::gradedAt]; graded && !graded->is_null()) {
        if (!graded->is_string())
            throw FormatError("graded_at",
                              std::string("expected a string or null, got ") + graded->type_name());
        // A text that doesn't parse leaves gradedAt empty without an error, unlike submitted_at
        // above.
        s.gradedAt = DateTime::parse(graded->get_ref<const std::string&>());
    }

    if (const Json* group = m[Members::group]; group && !group->is_null()) {
        if (!group->is_object())
            throw FormatError("group",
                              std::string("expected an object, got ") + group->type_name());
        // Just the id of the nested group is kept.
        s.groupId = json::textForm(*group, "id");
    }

    if (const Json* user = m[Members::user])
        s.user = std::make_shared<const User>(json::readNested(*user, "user", User::fromJson));
    if (const Json* anonymous = m[Members::anonymousId]; anonymous && !anonymous->is_null())
        s.anonymousId = json::textForm(anonymous);
    return s;
}

bool Submission::needsGrading(const Json& json) {
    return needsGrading(Members::of(json));
}

// True when there is work without a current grade. Nothing handed in or an excused submission
// gives false, and pending_review gives true whatever the score. For submitted and graded work, no
// score means yes, and a score counts only if it belongs to the current attempt: state graded with
// score 8 and a mismatch flag of false gives true, while the same without the flag gives false.
bool Submission::needsGrading(const Members& m) {
    // `absent` is the answer for a missing or null flag, as the two flags read here have opposite
    // defaults.
    const auto flag = [&m](Members::Key key, bool absent) {
        const Json* value = m[key];
        if (!value || value->is_null())
            return absent;
        if (!value->is_boolean())
            throw FormatError(Members::names[key].data(),
                              std::string("expected true or false, got ") + value->type_name());
        return value->get<bool>();
    };
    const Json* type = m[Members::submissionType];
    // Tested first, so workflow_state is required only for a submission that has a type and is not
    // excused.
    if (!type || type->is_null() || flag(Members::excused, false))
        return false;
    const std::string state = json::requiredString(m[Members::workflowState], "workflow_state");
    if (state == "pending_review")
        return true;
    // Every state other than these two and pending_review needs no grading.
    if (state != "submitted" && state != "graded")
        return false;
    const Json* score = m[Members::score];
    // The column's default: a grade matches the attempt unless Canvas says not.
    return !score || score->is_null() || !flag(Members::gradeMatchesCurrentSubmission, true);
}

// Optional members are left out when unset. Comments are written without throwing on invalid
// UTF-8, whose bytes are replaced. Neither the submission type nor the score is written, so
// needsGrading has to be asked of the Canvas reply, not of this output.
Json Submission::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["assignment_id"] = assignmentId;
    json["user_id"] = userId;
    json["workflow_state"] = workflowState;
    json["grade"] = grade;
    json["submitted_at"] = isoText(submittedAt);
    if (gradedAt)
        json["graded_at"] = isoText(*gradedAt);
    if (graderId)
        json["grader_id"] = *graderId;
    if (body)
        json["body"] = *body;
    if (htmlUrl)
        json["html_url"] = *htmlUrl;
    // In the form fromJson reads: a string holding a JSON array.
    if (!submissionComments.empty())
        json["submission_comments"] =
            Json(submissionComments).dump(-1, ' ', false, Json::error_handler_t::replace);
    // Wrapped in an object again, because fromMembers looks for the id inside group.
    if (groupId)
        json["group"] = Json{{"id", *groupId}};
    if (assignment)
        json["assignment"] = assignment->toJson();
    if (user)
        json["user"] = user->toJson();
    if (anonymousId)
        json["anonymous_id"] = *anonymousId;
    return json;
}

// The nested assignment and user are compared by contents, so two submissions read separately from
// the same JSON can be equal though they share no pointers.
bool Submission::operator==(const Submission& other) const {
    return assignmentId == other.assignmentId && samePointee(assignment, other.assignment) &&
           body == other.body && submissionComments == other.submissionComments &&
           htmlUrl == other.htmlUrl && id == other.id && userId == other.userId &&
           grade == other.grade && graderId == other.graderId &&
           workflowState == other.workflowState && submittedAt == other.submittedAt &&
           gradedAt == other.gradedAt && groupId == other.groupId &&
           samePointee(user, other.user) && anonymousId == other.anonymousId;
}

} // namespace velmora

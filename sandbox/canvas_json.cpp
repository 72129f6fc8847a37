/*
 * Builds the JSON bodies of a Canvas-style REST API from the records held in the sandbox state.
 * Most builders lay down made-up or defaulted members, add what the viewer's rights allow, and
 * then let overlay() copy stored members over them, minus some bookkeeping keys. Submissions take
 * another path: appendSubmission() writes text straight into the caller's buffer, where stored
 * values also win over made-up ones. The base address, the last due time and the anonymity answers
 * are remembered between calls and refreshed when the host, the due text or the state's revision
 * changes.
 */
#include "canvas_json.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <unordered_map>

namespace velmora::sandbox {

namespace {

// One shared null, so that valueOr() and appendValue() can be handed a reference to it without a
// new value being built for each call.
const Json null = nullptr;

// Takes integers only: a member that is missing, null, a string or a float such as 3.0 gives the
// fallback.
qint64 number(const Json& data, const char* key, qint64 fallback) {
    const auto it = data.find(key);
    return it != data.end() && it->is_number_integer() ? it->get<qint64>() : fallback;
}

// The fallback stands in for a missing member only. A stored null counts as present and is
// returned, so {"short_name": null, "name": "Ann"} gives a null short name, not "Ann". The result
// is a copy, which stays good after the stored data changes.
Json valueOr(const Json& object, const char* key, const Json& fallback) {
    const auto it = object.find(key);
    return it != object.end() ? *it : fallback;
}

// A group's member is stored either as a bare user id or as an object with a "workflow_state".
// Bare ids, and objects without that key, count as accepted. A state that is present has to be a
// string, since value() throws on another type.
bool isAccepted(const Json& member) {
    return !member.is_object() || member.value("workflow_state", "accepted") == "accepted";
}

// Reads both stored forms of a member. A bare one must be a number, as get() throws on anything
// else.
qint64 memberUserId(const Json& member) {
    return member.is_object() ? idOf(member, "user_id") : member.get<qint64>();
}

// PDF and JSON are compared whole, images and text by prefix. "text/html" therefore gives "text",
// while "application/pdf; charset=x" matches nothing and ends up as "file".
std::string mimeClass(const QString& contentType) {
    if (contentType == QLatin1String("application/pdf"))
        return "pdf";
    if (contentType.startsWith(QLatin1String("image/")))
        return "image";
    if (contentType.startsWith(QLatin1String("text/")))
        return "text";
    if (contentType == QLatin1String("application/json"))
        return "code";
    return "file";
}

} // namespace

CanvasJson::CanvasJson(SandboxState& state)
    : state_(state) {}

// The path is appended as it stands, so it has to bring its own leading slash; an empty path gives
// the bare host address that baseUrl() keeps.
std::string CanvasJson::url(const QString& path) const {
    return QString(QStringLiteral("https://") + state_.canvasHost + path).toStdString();
}

// Keeps the address because the enrollment and submission builders need it for each row. It is
// built again when the host in the state differs from the one it was made for. The reference leads
// to the kept string, which a later call may rewrite, so callers copy from it at once.
const std::string& CanvasJson::baseUrl() const {
    if (baseUrl_.empty() || baseHost_ != state_.canvasHost) {
        baseHost_ = state_.canvasHost;
        baseUrl_ = url(QString());
    }
    return baseUrl_;
}

// Lets stored members win over what a builder made up. Json keeps its members in insertion order,
// so a key already in `out` changes its value in place and a new key goes to the end. Keys in
// `bookkeeping` are skipped: they are raw storage, or values the builder has decided on itself.
// Builders call this late, as a default written afterwards would undo the stored value.
void CanvasJson::overlay(Json& out, const Json& stored,
                         std::initializer_list<std::string_view> bookkeeping) {
    if (!stored.is_object())
        return;
    for (const auto& [key, value] : stored.items()) {
        if (std::find(bookkeeping.begin(), bookkeeping.end(), key) == bookkeeping.end())
            out[key] = value;
    }
}

// Expects a base type, as state_.baseType() gives it, not the name of a custom role. A type
// outside the five is passed through unchanged.
std::string CanvasJson::shortType(const std::string& baseType) {
    if (baseType == "TeacherEnrollment")
        return "teacher";
    if (baseType == "TaEnrollment")
        return "ta";
    if (baseType == "StudentEnrollment")
        return "student";
    if (baseType == "ObserverEnrollment")
        return "observer";
    if (baseType == "DesignerEnrollment")
        return "designer";
    return baseType;
}

// Turns the course's groups inside out: from user id to the groups that list the user as accepted,
// in the course's order. One pass here spares enrollment() and appendSubmission() a search through
// all groups for each row. The values point into `course`, so the index must not outlive a change
// to its groups. With `only` set, other users are left out; a null `only` takes everybody.
CanvasJson::GroupIndex CanvasJson::groupIndex(const Json& course,
                                              const std::unordered_set<qint64>* only) {
    GroupIndex index;
    const auto groups = course.find("groups");
    if (groups == course.end())
        return index;
    // A user without an accepted membership gets no entry at all, so readers use find() and treat
    // a miss as no groups.
    for (const auto& group : *groups) {
        const auto members = group.find("members");
        if (members == group.end())
            continue;
        for (const auto& member : *members) {
            const qint64 user = memberUserId(member);
            if ((!only || only->count(user)) && isAccepted(member))
                index[user].push_back(&group);
        }
    }
    return index;
}

// The user's own profile. No viewer is passed in: the SIS members depend only on whether the
// record stores a "sis_user_id", unlike user(), where the viewer's rights decide.
Json CanvasJson::self(const Json& user) const {
    const qint64 id = idOf(user);
    Json out = {
        {"id", id},
        {"name", valueOr(user, "name", null)},
        {"created_at", valueOr(user, "created_at", null)},
        {"sortable_name", valueOr(user, "sortable_name", valueOr(user, "name", null))},
        {"short_name", valueOr(user, "short_name", valueOr(user, "name", null))},
    };
    if (user.contains("sis_user_id")) {
        out["sis_user_id"] = user["sis_user_id"];
        out["integration_id"] = nullptr;
        out["sis_import_id"] = nullptr;
    }
    if (user.contains("login_id"))
        out["login_id"] = user["login_id"];
    out["avatar_url"] = url(QStringLiteral("/images/messages/avatar-50.png"));
    out["last_name"] = valueOr(user, "last_name", null);
    out["first_name"] = valueOr(user, "first_name", null);
    out["locale"] = nullptr;
    out["effective_locale"] = "en";
    out["permissions"] = {{"can_update_name", true},
                          {"can_update_avatar", false},
                          {"limit_parent_app_web_access", false}};
    return out;
}

// A user as somebody else sees them. There is no overlay here, so further members of the stored
// record never reach the reply; a new one has to be added by name. With `readSis` a user who has
// no SIS id still gets the key, as null.
Json CanvasJson::user(const Json& user, const SandboxState::Access& viewer) const {
    Json out = {
        {"id", idOf(user)},
        {"name", valueOr(user, "name", null)},
        {"created_at", valueOr(user, "created_at", null)},
        {"sortable_name", valueOr(user, "sortable_name", valueOr(user, "name", null))},
        {"short_name", valueOr(user, "short_name", valueOr(user, "name", null))},
    };
    // Canvas leaves these out, rather than sending null, for viewers without
    // the permission; a user without a login in the account has no "login_id".
    if (viewer.readSis) {
        out["sis_user_id"] = valueOr(user, "sis_user_id", null);
        out["integration_id"] = nullptr;
    }
    if (viewer.viewLogins && user.contains("login_id"))
        out["login_id"] = user["login_id"];
    return out;
}

// Depends on who asks: the SIS members follow the viewer's rights, and "enrollments" lists only
// the viewer's own.
Json CanvasJson::course(const Json& course, qint64 viewerId) const {
    const qint64 id = idOf(course);
    const SandboxState::Access viewer = state_.access(course, viewerId);
    Json out = {
        {"id", id},
        {"name", valueOr(course, "name", null)},
        {"account_id", number(course, "account_id", number(state_.data, "account_id", 1))},
        {"uuid", "c" + std::to_string(id) + "Sandbox0000000000000000000000"},
        {"start_at", valueOr(course, "start_at", null)},
        {"grading_standard_id", nullptr},
        {"is_public", false},
        {"created_at", valueOr(course, "created_at", null)},
        {"course_code", valueOr(course, "course_code", valueOr(course, "name", null))},
        {"default_view", "modules"},
        {"root_account_id", number(state_.data, "root_account_id", 1)},
        {"enrollment_term_id", number(state_.data, "enrollment_term_id", 1)},
        {"license", "private"},
        {"grade_passback_setting", nullptr},
        {"end_at", valueOr(course, "end_at", null)},
        {"public_syllabus", false},
        {"public_syllabus_to_auth", false},
        {"storage_quota_mb", 500},
        {"is_public_to_auth_users", false},
        {"homeroom_course", false},
        {"course_color", nullptr},
        {"friendly_name", nullptr},
        {"apply_assignment_group_weights", true},
        // The course's own zone, else the account's default one.
        {"time_zone",
         valueOr(course, "time_zone", valueOr(state_.data, "default_time_zone", null))},
    };
    if (viewer.readSis) {
        out["sis_course_id"] = valueOr(course, "sis_course_id", null);
        out["integration_id"] = nullptr;
        out["sis_import_id"] = nullptr;
    }
    out["calendar"] = {{"ics", url(QStringLiteral("/feeds/calendars/course_%1.ics").arg(id))}};
    out["time_zone"] = valueOr(course, "time_zone", "UTC");
    out["blueprint"] = false;
    out["template"] = false;
    // Only the viewer's active or invited enrollments are shown. Someone without one, such as an
    // administrator who is not in the course, gets an empty array rather than a missing member.
    Json enrollments = Json::array();
    for (const auto& enrollment : arrayOf(course, "enrollments")) {
        const std::string state = textOf(enrollment, "enrollment_state");
        if (idOf(enrollment, "user_id") != viewerId || (state != "active" && state != "invited"))
            continue;
        const std::string role = textOf(enrollment, "role");
        // A role the state does not know has no object, and its id is then written as 0.
        const Json* roleObject = state_.role(role);
        enrollments.push_back({
            {"type", shortType(state_.baseType(role))},
            {"role", role},
            {"role_id", roleObject ? idOf(*roleObject) : 0},
            {"user_id", viewerId},
            {"enrollment_state", state},
            {"limit_privileges_to_course_section", false},
        });
    }
    out["enrollments"] = enrollments;
    out["hide_final_grades"] = false;
    out["workflow_state"] = "available";
    out["restrict_enrollments_to_course_dates"] = false;
    // The skipped keys are the course's nested collections, which would swell the reply, and two
    // that must not come from storage directly. A stored "enrollments" would replace the viewer's
    // filtered list with everybody's, and "sis_course_id" would reach viewers without the right to
    // read it. Other stored members win, for example a "workflow_state" over "available".
    overlay(out, course,
            {"sections", "enrollments", "group_categories", "groups", "assignment_groups",
             "submissions", "files_folder_id", "files", "sis_course_id"});
    return out;
}

// Builds one enrollment row, with the user nested in it when the state knows them. `groupIds` is
// null when group ids were not asked for.
Json CanvasJson::enrollment(const Json& enrollment, const Json& course,
                            const SandboxState::Access& viewer, const GroupIndex* groupIds) const {
    const qint64 courseId = idOf(course);
    const qint64 userId = idOf(enrollment, "user_id");
    const std::string role = textOf(enrollment, "role");
    const std::string type = state_.baseType(role);
    const Json* roleObject = state_.role(role);
    const Json created = valueOr(enrollment, "created_at", null);
    // Member by member: a list of pairs makes a copy of every value.
    Json out(Json::value_t::object);
    // Appending to the underlying sequence skips the search for an existing key, so each name may
    // be added only once through `add`. The reserved room keeps the sequence from growing step by
    // step while the members go in.
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(32);
    const auto add = [&members](const char* key, Json value) {
        members.emplace_back(key, std::move(value));
    };
    add("id", idOf(enrollment));
    add("user_id", userId);
    add("course_id", courseId);
    add("type", type);
    add("created_at", created);
    // A record that was never updated shows its creation time here.
    add("updated_at", valueOr(enrollment, "updated_at", created));
    add("associated_user_id", nullptr);
    add("start_at", nullptr);
    add("end_at", nullptr);
    add("course_section_id", valueOr(enrollment, "course_section_id", null));
    add("root_account_id", number(state_.data, "root_account_id", 1));
    add("limit_privileges_to_course_section", false);
    add("enrollment_state", valueOr(enrollment, "enrollment_state", "active"));
    add("role", role);
    add("role_id", roleObject ? idOf(*roleObject) : 0);
    add("last_activity_at", valueOr(enrollment, "last_activity_at", null));
    add("last_attended_at", nullptr);
    add("total_activity_time", valueOr(enrollment, "total_activity_time", 0));
    // Tests the base type, so a custom role built on the student one gets grades too.
    if (type == "StudentEnrollment") {
        Json grades(Json::value_t::object);
        auto& scores = grades.get_ref<Json::object_t&>();
        scores.reserve(9);
        // All eight grade members start as null. A "grades" object in the stored enrollment
        // replaces this whole object in the overlay, the address included, and is not merged with
        // it.
        scores.emplace_back("html_url", baseUrl() + "/courses/" + std::to_string(courseId) +
                                            "/grades/" + std::to_string(userId));
        for (const char* key : {"current_grade", "current_score", "final_grade", "final_score",
                                "unposted_current_score", "unposted_current_grade",
                                "unposted_final_score", "unposted_final_grade"})
            scores.emplace_back(key, nullptr);
        add("grades", std::move(grades));
    }
    // May be null when the enrollment names a user the state does not hold. The row is still
    // written, with a null "sis_user_id" and no "user" member.
    Json* user = state_.user(userId);
    if (viewer.readSis) {
        out["sis_account_id"] = nullptr;
        out["sis_course_id"] = valueOr(course, "sis_course_id", null);
        out["course_integration_id"] = nullptr;
        out["sis_section_id"] = nullptr;
        out["section_integration_id"] = nullptr;
        out["sis_user_id"] = user ? valueOr(*user, "sis_user_id", null) : null;
        out["sis_import_id"] = nullptr;
    }
    out["html_url"] =
        baseUrl() + "/courses/" + std::to_string(courseId) + "/users/" + std::to_string(userId);
    // No bookkeeping keys here: everything stored with the enrollment is shown, over the defaults
    // above.
    overlay(out, enrollment, {});
    out["type"] = enrollment.value("type", type);
    if (user) {
        Json nested = this->user(*user, viewer);
        // Group ids asked for but none found gives an empty array; not asked for gives no member,
        // so a client can tell the two apart.
        if (groupIds) {
            Json ids = Json::array();
            const auto it = groupIds->find(userId);
            if (it != groupIds->end()) {
                for (const Json* group : it->second)
                    ids.push_back(idOf(*group));
            }
            nested["group_ids"] = ids;
        }
        out["user"] = nested;
    }
    return out;
}

// `users` is a list the caller has already built, normally cut and filtered as groupUsers() does
// it; null leaves the member out.
Json CanvasJson::group(const Json& group, const Json& course, const Json* users) const {
    int members = 0;
    // Counts accepted memberships straight from storage. The number can differ from the length of
    // "users", which also drops unknown and deleted users, has an upper limit, and for staff
    // includes memberships not yet accepted.
    for (const auto& member : arrayOf(group, "members")) {
        if (isAccepted(member))
            ++members;
    }
    Json out = {
        {"id", idOf(group)},
        {"name", valueOr(group, "name", null)},
        {"created_at", valueOr(group, "created_at", null)},
        {"max_membership", nullptr},
        {"is_public", false},
        {"join_level", "invitation_only"},
        {"group_category_id", valueOr(group, "group_category_id", null)},
        {"description", nullptr},
        {"members_count", members},
        {"storage_quota_mb", 50},
        {"permissions",
         {{"create_discussion_topic", true}, {"join", false}, {"create_announcement", true}}},
        {"context_type", "Course"},
        {"course_id", idOf(course)},
        {"avatar_url", nullptr},
        {"role", nullptr},
        {"leader", nullptr},
    };
    if (users)
        out["users"] = *users;
    // Added in a second step so that "users", when present, is written ahead of these members.
    out.update(Json{
        {"sis_group_id", nullptr},
        {"sis_import_id", nullptr},
        {"has_submission", false},
        {"concluded", false},
    });
    // The raw "members" list stays internal; clients get the count and, on request, the users.
    overlay(out, group, {"members"});
    return out;
}

// Nothing is overlaid, so only the members named here are ever shown and a stored "sis_section_id"
// cannot slip past the viewer check.
Json CanvasJson::section(const Json& section, const Json& course,
                         const SandboxState::Access& viewer,
                         std::optional<qint64> totalStudents) const {
    Json out{
        {"id", idOf(section)},
        {"name", valueOr(section, "name", null)},
        {"course_id", idOf(course)},
        {"nonxlist_course_id", valueOr(section, "nonxlist_course_id", null)},
        {"start_at", valueOr(section, "start_at", null)},
        {"end_at", valueOr(section, "end_at", null)},
        {"created_at", valueOr(section, "created_at", valueOr(course, "created_at", null))},
        {"restrict_enrollments_to_section_dates",
         valueOr(section, "restrict_enrollments_to_section_dates", false)},
    };
    if (viewer.readSis) {
        out["sis_section_id"] = valueOr(section, "sis_section_id", null);
        out["sis_course_id"] = valueOr(course, "sis_course_id", null);
        out["integration_id"] = valueOr(section, "integration_id", null);
        out["sis_import_id"] = nullptr;
    }
    // The optional tells "not asked for" from "no students": a total of 0 is still written.
    if (totalStudents)
        out["total_students"] = *totalStudents;
    return out;
}

// Looks up the category the group points to. The result is a JSON null, not an empty object, when
// the course has no category with that id.
Json CanvasJson::groupCategory(const Json& group, const Json& course) const {
    const qint64 id = number(group, "group_category_id", 0);
    for (const auto& category : arrayOf(course, "group_categories")) {
        if (idOf(category) != id)
            continue;
        return Json{
            {"id", id},
            {"name", valueOr(category, "name", null)},
            {"role", valueOr(category, "role", null)},
            {"self_signup", valueOr(category, "self_signup", null)},
            {"group_limit", nullptr},
            {"auto_leader", nullptr},
            {"context_type", "Course"},
            {"course_id", idOf(course)},
            {"protected", false},
            {"allows_multiple_memberships", false},
            {"is_member", false},
        };
    }
    return nullptr;
}

// Lists a group's users for one viewer. Staff see every membership that is not deleted, so invited
// ones too; others see only accepted members who are enrolled in the course.
Json CanvasJson::groupUsers(const Json& group, const Json& course,
                            const SandboxState::Access& viewer) const {
    struct Listed {
        const Json* user;
        std::string sortableName;
        qint64 id;
    };
    std::vector<Listed> listed;
    std::unordered_set<qint64> seen;
    for (const auto& member : arrayOf(group, "members")) {
        const std::string state =
            member.is_object() ? member.value("workflow_state", "accepted") : "accepted";
        if (viewer.staff ? state == "deleted" : state != "accepted")
            continue;
        const qint64 id = memberUserId(member);
        const Json* user = state_.user(id);
        // The insert comes last in the condition, so only a known, undeleted user is marked as
        // seen. A user listed twice in the group is shown once, from the first entry that gets
        // this far.
        if (!user || textOf(*user, "workflow_state") == "deleted" || !seen.insert(id).second)
            continue;
        if (!viewer.staff && !state_.access(course, id).enrolled)
            continue;
        // A name that is missing or not a string becomes empty, which sorts ahead of all others.
        const Json name = valueOr(*user, "sortable_name", valueOr(*user, "name", null));
        listed.push_back({user, name.is_string() ? name.get<std::string>() : std::string(), id});
    }
    // The id settles equal names, since std::sort gives no fixed order for ties: two users sorted
    // as "Lee, Kim" with ids 9 and 4 come out as 4, then 9. Names are compared byte by byte, so
    // capitals come before small letters.
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return a.sortableName != b.sortableName ? a.sortableName < b.sortableName : a.id < b.id;
    });
    // Cut only after sorting, so that the users kept are the first by name and not the first
    // stored.
    if (listed.size() > groupMemberLimit)
        listed.resize(groupMemberLimit);
    Json out = Json::array();
    for (const Listed& entry : listed)
        out.push_back(user(*entry.user, viewer));
    return out;
}

// `index` is the member's position in the stored list. It gives a bare member, which has no id of
// its own, one that stays the same from call to call as long as the list keeps its order.
Json CanvasJson::membership(const Json& member, std::size_t index, const Json& group) const {
    const qint64 groupId = idOf(group);
    // For a bare member at index 3 of group 123456 the id is 1000000 + 23456 * 100 + 3 = 3345603.
    // Each group thus has a span of 100 ids, and neighbouring groups stay apart while the index is
    // below 100.
    Json out = {
        {"id",
         member.is_object() ? idOf(member) : 1000000 + (groupId % 100000) * 100 + qint64(index)},
        {"group_id", groupId},
        {"user_id", memberUserId(member)},
        {"workflow_state", "accepted"},
        {"moderator", false},
        {"just_created", false},
        {"sis_import_id", nullptr},
    };
    // A stored object's own state and other members replace the defaults; a bare id has nothing to
    // lay over them.
    if (member.is_object())
        overlay(out, member, {});
    return out;
}

// `needsGrading` maps assignment ids to the number of submissions waiting for a grade. Null means
// the count was not asked for, and the member is then left out.
Json CanvasJson::assignment(const Json& assignment, const Json& course, qint64 assignmentGroupId,
                            const std::unordered_map<qint64, int>* needsGrading) const {
    const qint64 id = idOf(assignment);
    const qint64 courseId = idOf(course);
    const Json created = valueOr(assignment, "created_at", null);
    // A stored 10 is written as 10.0. That is also why "points_possible" is kept out of the
    // overlay below, which would bring the integer back. Null and other non-numbers stay as they
    // are.
    Json points = valueOr(assignment, "points_possible", null);
    if (points.is_number())
        points = points.get<double>(); // Canvas always writes a float here
    Json out = {
        {"id", id},
        {"description", valueOr(assignment, "description", null)},
        {"due_at", valueOr(assignment, "due_at", null)},
        {"unlock_at", nullptr},
        {"lock_at", nullptr},
        {"points_possible", points},
        {"grading_type", valueOr(assignment, "grading_type", "points")},
        {"assignment_group_id", assignmentGroupId},
        {"grading_standard_id", nullptr},
        {"created_at", created},
        {"updated_at", valueOr(assignment, "updated_at", created)},
        {"peer_reviews", false},
        {"automatic_peer_reviews", false},
        {"position", valueOr(assignment, "position", 1)},
        {"grade_group_students_individually", false},
        {"anonymous_peer_reviews", false},
        {"group_category_id", valueOr(assignment, "group_category_id", null)},
        {"post_to_sis", false},
        {"moderated_grading", false},
        {"omit_from_final_grade", false},
        {"intra_group_peer_reviews", false},
        {"anonymous_instructor_annotations", false},
        {"anonymous_grading", false},
        {"graders_anonymous_to_graders", false},
        {"grader_count", 0},
        {"grader_comments_visible_to_graders", true},
        {"final_grader_id", nullptr},
        {"grader_names_visible_to_final_grader", true},
        {"allowed_attempts", -1},
        {"annotatable_attachment_id", nullptr},
        {"hide_in_gradebook", false},
        {"lti_context_id", "sandbox-" + std::to_string(id)},
        {"course_id", courseId},
        {"name", valueOr(assignment, "name", null)},
        {"submission_types", valueOr(assignment, "submission_types", Json::array({"none"}))},
        {"has_submitted_submissions", false},
        {"due_date_required", false},
        {"max_name_length", 255},
        {"in_closed_grading_period", false},
        {"graded_submissions_exist", false},
        {"is_quiz_assignment", false},
        {"can_duplicate", true},
        {"original_course_id", nullptr},
        {"original_assignment_id", nullptr},
        {"workflow_state", "published"},
        {"important_dates", false},
        {"muted", false},
        {"html_url", url(QStringLiteral("/courses/%1/assignments/%2").arg(courseId).arg(id))},
        {"has_overrides", false},
    };
    if (needsGrading) {
        // An assignment missing from the map has nothing to grade: its count is 0 and it is shown
        // as having no submissions. Both values can still be replaced by stored ones in the
        // overlay.
        const auto it = needsGrading->find(id);
        out["needs_grading_count"] = it != needsGrading->end() ? it->second : 0;
        out["has_submitted_submissions"] = it != needsGrading->end();
    }
    out["sis_assignment_id"] = nullptr;
    out["integration_id"] = nullptr;
    out["integration_data"] = Json::object();
    out["published"] = true;
    out["unpublishable"] = false;
    out["only_visible_to_overrides"] = false;
    out["locked_for_user"] = false;
    out["submissions_download_url"] =
        url(QStringLiteral("/courses/%1/assignments/%2/submissions?zip=1").arg(courseId).arg(id));
    out["post_manually"] = false;
    // Fixes where the member stands in the output. Its value is written again after the overlay,
    // once anonymizesStudents() has worked it out.
    out["anonymize_students"] = false;
    out["require_lockdown_browser"] = false;
    out["restrict_quantitative_data"] = false;
    // "grades_published_at" is left out because it only feeds anonymizesStudents().
    overlay(out, assignment, {"points_possible", "grades_published_at"});
    // Worked out, as Canvas does, never taken from the data.
    out["anonymize_students"] = anonymizesStudents(assignment, course);
    return out;
}

// Says whether graders must not learn who the students are. Only a stored "anonymous_grading" of
// exactly true can lead to that; a missing or non-boolean value means no.
bool CanvasJson::anonymizesStudents(const Json& assignment, const Json& course) const {
    const Json* anonymous = memberOf(assignment, "anonymous_grading");
    if (!anonymous || *anonymous != true)
        return false;
    // With moderated grading the publishing of the grades decides alone: students stay hidden
    // until "grades_published_at" holds a value, whatever single submissions say about being
    // posted.
    if (const Json* moderated = memberOf(assignment, "moderated_grading");
        moderated && *moderated == true) {
        const Json* published = memberOf(assignment, "grades_published_at");
        return !published || published->is_null();
    }
    // The answer needs a walk over the course's submissions and is asked for once per submission
    // on a page, so it is kept by the assignment's address. An address means something only while
    // the stored data stays put, hence the clearing at each new revision. A change that posts a
    // grade has to change the revision to show up here.
    if (anonymizedRevision_ != state_.revision) {
        anonymizedRevision_ = state_.revision;
        anonymized_.clear();
    }
    const auto known = anonymized_.find(&assignment);
    if (known != anonymized_.end())
        return known->second;
    // Hidden until a grade of the assignment is posted.
    const qint64 id = idOf(assignment);
    // Also the answer for an assignment without submissions. One posted submission is enough to
    // reveal the students, so the loop stops at the first.
    bool hidden = true;
    for (const auto& submission : arrayOf(course, "submissions")) {
        const Json* posted = memberOf(submission, "posted_at");
        if (posted && !posted->is_null() && idOf(submission, "assignment_id") == id) {
            hidden = false;
            break;
        }
    }
    anonymized_.emplace(&assignment, hidden);
    return hidden;
}

// A stored id wins. Otherwise one is derived from the submission's id, so it is the same in every
// reply.
std::string CanvasJson::anonymousId(const Json& submission) {
    if (const Json* stored = memberOf(submission, "anonymous_id"); stored && stored->is_string())
        return stored->get<std::string>();
    // 46656 is 36 * 36 * 36, so the remainder fits three base-36 digits, and 'x' fills up to five
    // on the left. Id 1234 is 34 * 36 + 10, digits "y" and "a", which gives "xxxya". Ids that
    // differ by a multiple of 46656 share a result.
    return QByteArray::number(idOf(submission) % 46656, 36).rightJustified(5, 'x').toStdString();
}

// `needsGrading` is passed on to each assignment and has no effect when the assignments are left
// out.
Json CanvasJson::assignmentGroup(const Json& assignmentGroup, const Json& course,
                                 bool withAssignments,
                                 const std::unordered_map<qint64, int>* needsGrading) const {
    const qint64 id = idOf(assignmentGroup);
    Json out = {
        {"id", id},
        {"name", valueOr(assignmentGroup, "name", null)},
        {"position", valueOr(assignmentGroup, "position", 1)},
        {"group_weight", valueOr(assignmentGroup, "group_weight", 0.0)},
        {"sis_source_id", nullptr},
        {"integration_data", Json::object()},
        {"rules", Json::object()},
    };
    // The stored assignments are raw records. They are skipped so that the list appears only when
    // asked for, and then in the form assignment() gives it.
    overlay(out, assignmentGroup, {"assignments"});
    if (withAssignments) {
        Json assignments = Json::array();
        for (const auto& assignment : arrayOf(assignmentGroup, "assignments"))
            assignments.push_back(this->assignment(assignment, course, id, needsGrading));
        out["assignments"] = assignments;
    }
    return out;
}

namespace {

// A JSON text as nlohmann::json::dump() writes it, for a string. Runs of
// characters that need no escape are copied in one go.
void appendString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // `plain` is where the run not yet copied begins. For a"b the quote at index 1 copies "a",
    // writes the escape and sets `plain` to 2; the copy after the loop then adds "b".
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
        // negative there, compare as less than 0x20 and be escaped one by one. With it they are
        // copied unchanged.
        if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20)
            continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[(c >> 4) & 0xf];
            out += hex[c & 0xf];
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

// Seconds since the epoch of an ISO 8601 time as QDateTime reads it; the
// form the data keeps times in ("2026-12-01T10:00:00Z") is read directly.
std::optional<qint64> isoSeconds(const std::string& text) {
    // Gives -1 when a character is not a digit, which the range checks below then refuse. The
    // caller makes sure that the text is long enough to be indexed.
    const auto digits = [&text](std::size_t from, std::size_t count) {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // The length is tested first, as the positions after it are read unchecked.
    if (text.size() == 20 && text[4] == '-' && text[7] == '-' && text[10] == 'T' &&
        text[13] == ':' && text[16] == ':' && text[19] == 'Z') {
        const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
        const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
        const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                               std::chrono::day(day)};
        // ok() refuses dates the calendar does not have, such as 30 February. The days since 1970
        // are then turned into seconds: "1970-01-02T01:00:00Z" gives 1 * 86400 + 1 * 3600 = 90000.
        if (year >= 0 && date.ok() && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 &&
            second >= 0 && second < 60)
            return std::chrono::sys_days(date).time_since_epoch().count() * 86400LL + hour * 3600 +
                   minute * 60 + second;
    }
    // Takes the other ISO forms, such as those with an offset or fractions of a second, and
    // whatever the direct reading refused. Text without a zone is read as local time, and text
    // that is no time gives no value.
    const QDateTime time = QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time.toSecsSinceEpoch();
}

// Appends the JSON text of a stored value, as dump() writes it.
void appendValue(std::string& out, const Json& value) {
    // The common types are written directly; floats, arrays and objects are left to dump().
    if (value.is_string()) {
        appendString(out, value.get_ref<const std::string&>());
    } else if (value.is_number_integer()) {
        // The longest 64-bit integer takes 20 characters with its sign. to_chars adds no
        // terminator, so the end pointer gives the length.
        char digits[24];
        const auto end =
            std::to_chars(std::begin(digits), std::end(digits), value.get<qint64>()).ptr;
        out.append(digits, end);
    } else if (value.is_null()) {
        out += "null";
    } else if (value.is_boolean()) {
        out += value.get<bool>() ? "true" : "false";
    } else {
        out += value.dump();
    }
}

} // namespace

// Appends one submission to `out`, which may already hold others; separators between submissions
// are up to the caller. `assignment` may be null, which leaves out what depends on it: lateness,
// the due date, the student's group and the included assignment.
void CanvasJson::appendSubmission(std::string& out, const Json& submission, const Json& course,
                                  const Json* assignment, const GroupIndex& groups,
                                  const SubmissionIncludes& includes,
                                  const SandboxState::Access& viewer) const {
    const qint64 courseId = idOf(course);
    // Written as text: building each submission as a Json object and
    // dumping it took most of a page's time. What the data stores replaces
    // what is made up here, in its place; members it adds follow, then what
    // was asked to be included.
    static const std::array<std::string_view, 31> made = {"id",
                                                          "body",
                                                          "url",
                                                          "grade",
                                                          "score",
                                                          "submitted_at",
                                                          "assignment_id",
                                                          "user_id",
                                                          "submission_type",
                                                          "workflow_state",
                                                          "grade_matches_current_submission",
                                                          "graded_at",
                                                          "grader_id",
                                                          "attempt",
                                                          "cached_due_date",
                                                          "excused",
                                                          "late_policy_status",
                                                          "points_deducted",
                                                          "grading_period_id",
                                                          "extra_attempts",
                                                          "posted_at",
                                                          "redo_request",
                                                          "custom_grade_status_id",
                                                          "sticker",
                                                          "late",
                                                          "missing",
                                                          "seconds_late",
                                                          "entered_grade",
                                                          "entered_score",
                                                          "preview_url",
                                                          "html_url"};
    // Leads from a name to its position in `made`. The code below uses those positions as plain
    // numbers (5 is "submitted_at", 13 is "attempt"), so a name that is moved or inserted there
    // shifts them all.
    static const std::unordered_map<std::string_view, std::size_t> madeAt = [] {
        std::unordered_map<std::string_view, std::size_t> at;
        for (std::size_t i = 0; i < made.size(); ++i)
            at.emplace(made[i], i);
        return at;
    }();
    // One slot per made-up member, null where the submission stores nothing. The slots and `added`
    // point into `submission`, so nothing is copied before it is written.
    std::array<const Json*, made.size()> stored{};
    std::vector<std::pair<std::string_view, const Json*>> added;
    for (const auto& [key, value] : submission.items()) {
        const auto at = madeAt.find(key);
        if (at != madeAt.end())
            stored[at->second] = &value;
        else if (key != "anonymous_id") // shown only when asked for, below
            added.emplace_back(key, &value);
    }

    const qint64 assignmentId = idIn(stored[6]);
    const qint64 userId = idIn(stored[7]);
    const Json* dueAt = assignment ? memberOf(*assignment, "due_at") : nullptr;
    const Json* submittedAt = stored[5];

    // Due at 10:00:00 and submitted at 10:05:30 gives 330; early work is held at 0. It stays 0
    // when either time is missing or cannot be read.
    qint64 secondsLate = 0;
    if (dueAt && dueAt->is_string() && submittedAt && submittedAt->is_string()) {
        // A page's submissions mostly share their assignment: its due time is
        // read once while it stays the same.
        const std::string& dueText = dueAt->get_ref<const std::string&>();
        // Compares the text, so two assignments due at the same time share the result too. An
        // unreadable due time is remembered as no value and is not tried again.
        if (dueText != lastDueText_) {
            lastDueText_ = dueText;
            lastDue_ = isoSeconds(dueText);
        }
        const auto due = lastDue_;
        const auto submitted = isoSeconds(submittedAt->get_ref<const std::string&>());
        if (due && submitted)
            secondsLate = std::max<qint64>(0, *submitted - *due);
    }
    std::string speedGrader = baseUrl();
    speedGrader += "/courses/" + std::to_string(courseId) + "/assignments/" +
                   std::to_string(assignmentId) + "/submissions/" + std::to_string(userId);

    // Finished JSON text by member name. It is gathered first because a stored member of the same
    // name decides where the text is written.
    std::vector<std::pair<std::string_view, std::string>> included;
    if (includes.group) {
        // The student's group in the assignment's group set; both null for individual work.
        std::string group = R"({"id":null,"name":null})";
        // 0 stands for an assignment without a group set, and for no assignment at all; both leave
        // the null group above.
        const qint64 category = assignment ? number(*assignment, "group_category_id", 0) : 0;
        const auto it = groups.find(userId);
        if (category != 0 && it != groups.end()) {
            // A student can be in groups of several sets. Only the one from this assignment's set
            // counts, and the first match wins.
            for (const Json* candidate : it->second) {
                if (idOf(*candidate, "group_category_id") == category) {
                    group = R"({"id":)" + std::to_string(idOf(*candidate)) + R"(,"name":)";
                    const Json* name = memberOf(*candidate, "name");
                    appendValue(group, name ? *name : null);
                    group += '}';
                    break;
                }
            }
        }
        included.emplace_back("group", std::move(group));
    }
    if (includes.assignment && assignment) {
        qint64 groupId = 0;
        for (const auto& assignmentGroup : arrayOf(course, "assignment_groups")) {
            for (const auto& candidate : arrayOf(assignmentGroup, "assignments")) {
                // Compares addresses, not ids: `assignment` has to point into this very course. A
                // copy would match nothing and leave the group id at 0.
                if (&candidate == assignment)
                    groupId = idOf(assignmentGroup);
            }
        }
        included.emplace_back("assignment",
                              this->assignment(*assignment, course, groupId, nullptr).dump());
    }
    if (includes.user) {
        // A student the state does not know is left out without an error.
        if (const Json* user = state_.user(userId))
            included.emplace_back("user", this->user(*user, viewer).dump());
    }
    if (includes.comments)
        included.emplace_back("submission_comments", "[]");
    // Canvas names the work by its anonymous id only when asked to (which
    // also drops "user_id"), or for an account administrator; a teacher's
    // lists carry the user id alone.
    if (includes.anonymizeUserId) {
        std::string anonymous;
        appendString(anonymous, anonymousId(submission));
        included.emplace_back("anonymous_id", std::move(anonymous));
    }
    const bool hidden = assignment && anonymizesStudents(*assignment, course);

    // The made-up names as they are written, each followed by its colon.
    static const std::array<std::string, made.size()> madeKeys = [] {
        std::array<std::string, made.size()> keys;
        for (std::size_t i = 0; i < made.size(); ++i) {
            appendString(keys[i], made[i]);
            keys[i] += ':';
        }
        return keys;
    }();
    bool first = true;
    // For names outside the fixed list, which have to be escaped each time. It shares `first` with
    // `member`, so commas come out right whichever of the two writes next.
    const auto key = [&out, &first](std::string_view name) {
        if (!first)
            out += ',';
        first = false;
        appendString(out, name);
        out += ':';
    };
    // A made-up member: the stored value when there is one, else `text`.
    const auto member = [&](std::size_t index, std::string_view text) {
        // `text` goes out untouched and must already be valid JSON, which is why string defaults
        // carry their own quotes. The stored value is ignored only by callers that skip the member
        // altogether.
        if (!first)
            out += ',';
        first = false;
        out += madeKeys[index];
        if (stored[index])
            appendValue(out, *stored[index]);
        else
            out += text;
    };
    const auto integer = [](qint64 value) {
        return std::to_string(value);
    };
    const auto text = [](std::string_view value) {
        std::string quoted;
        appendString(quoted, value);
        return quoted;
    };
    out += '{';
    member(0, "0");
    member(1, "null");
    member(2, "null");
    member(3, "null");
    member(4, "null");
    member(5, "null");
    member(6, integer(assignmentId));
    // Skipping position 7 drops a stored "user_id" as well: it was sorted into `stored`, not
    // `added`, and so is not written further down.
    if (!includes.anonymizeUserId)
        member(7, integer(userId));
    member(8, "null");
    member(9, "\"submitted\"");
    member(10, "true");
    member(11, "null");
    member(12, "null");
    member(13, "1");
    // A stored due date comes first, then the assignment's, then null. The assignment's value is
    // not text yet, so it goes through appendValue() instead of `member`.
    if (stored[14] || !dueAt)
        member(14, "null");
    else {
        key(made[14]);
        appendValue(out, *dueAt);
    }
    member(15, "false");
    member(16, "null");
    member(17, "null");
    member(18, "null");
    member(19, "null");
    member(20, "null");
    member(21, "false");
    member(22, "null");
    member(23, "null");
    // "late" and "seconds_late" are replaced separately: a stored "late" does not change the
    // seconds worked out here, nor the other way round.
    member(24, secondsLate > 0 ? "true" : "false");
    member(25, "false");
    member(26, integer(secondsLate));
    member(27, "null");
    member(28, "null");
    // No preview address, which names the student, while students are hidden.
    if (!hidden)
        member(29, text(speedGrader + "?preview=1&version=" +
                        std::to_string(stored[13] && stored[13]->is_number_integer()
                                           ? stored[13]->get<qint64>()
                                           : 1)));
    // Written for hidden students as well, unlike the preview address.
    member(30, text(speedGrader));
    for (const auto& [name, value] : added) {
        key(name);
        // Asked to be included under a name the data also uses: the included
        // value, in the data's place.
        const auto same = std::find_if(included.begin(), included.end(),
                                       [&name](const auto& item) { return item.first == name; });
        // Taken out of `included` once written, so that the last loop does not write the same name
        // a second time.
        if (same != included.end()) {
            out += same->second;
            included.erase(same);
        } else {
            appendValue(out, *value);
        }
    }
    // What remains has no stored counterpart and goes to the end, in the order it was gathered.
    for (const auto& [name, value] : included) {
        key(name);
        out += value;
    }
    out += '}';
}

// For callers that have no viewer in mind: uses the defaults of FileView.
Json CanvasJson::file(const Json& file) const {
    return this->file(file, FileView());
}

// `view` holds what the caller has worked out for this viewer and the folders above the file;
// nothing about rights is decided here.
Json CanvasJson::file(const Json& file, const FileView& view) const {
    const qint64 id = idOf(file);
    const std::string uuid = textOf(file, "uuid");
    const QString contentType = fileContentType(file);
    const Json updated = valueOr(file, "updated_at", null);
    // The two names stand in for each other: a file that stores only "filename" shows it as its
    // display name, and the reverse.
    const Json displayName = valueOr(file, "display_name", valueOr(file, "filename", null));
    // A locked file keeps its entry but gets an empty address, so it cannot be fetched from the
    // listing. The size is that of the decoded content, which means base64 content is decoded each
    // time a file is described. "hidden_for_user" is true only when the file is hidden and this
    // viewer may not see hidden ones.
    Json out = {
        {"id", id},
        {"uuid", uuid},
        {"folder_id", valueOr(file, "folder_id", null)},
        {"display_name", displayName},
        {"filename", valueOr(file, "filename", displayName)},
        {"upload_status", "success"},
        {"content-type", contentType.toStdString()},
        {"url", view.lockedForUser
                    ? std::string()
                    : url(QStringLiteral("/files/%1/download?download_frd=1&verifier=%2")
                              .arg(id)
                              .arg(QString::fromStdString(uuid)))},
        {"size", fileContent(file).size()},
        {"created_at", valueOr(file, "created_at", updated)},
        {"updated_at", updated},
        {"unlock_at", nullptr},
        {"locked", false},
        {"hidden", view.hidden},
        {"lock_at", nullptr},
        {"hidden_for_user", view.hidden && !view.canViewHidden},
        {"thumbnail_url", view.lockedForUser ? Json("") : Json(nullptr)},
        {"modified_at", valueOr(file, "modified_at", updated)},
        {"mime_class", mimeClass(contentType)},
        {"media_entry_id", nullptr},
        {"category", "uncategorized"},
        {"locked_for_user", view.lockedForUser},
        {"visibility_level", "inherit"},
    };
    // These two members exist only for a viewer the file is locked for; others do not get them as
    // null.
    if (view.lockedForUser) {
        out["lock_info"] = {{"asset_string", "attachment_" + std::to_string(id)},
                            {"manually_locked", true}};
        out["lock_explanation"] = "This file is currently locked.";
    }
    // "hidden" is worked out with the folders above the file.
    overlay(out, file, {"content", "content_base64", "content_type", "hidden"});
    return out;
}

// Binary content is stored as base64, and that key wins when both are there. Characters outside
// the base64 alphabet are skipped by Qt's default decoding and do not make it fail.
QByteArray CanvasJson::fileContent(const Json& file) {
    if (file.contains("content_base64"))
        return QByteArray::fromBase64(QByteArray::fromStdString(textOf(file, "content_base64")));
    return QByteArray::fromStdString(textOf(file, "content"));
}

// An empty type becomes the general binary one, so the reply always has a content type;
// mimeClass() files that under "file".
QString CanvasJson::fileContentType(const Json& file) {
    const std::string type = textOf(file, "content_type");
    return type.empty() ? QStringLiteral("application/octet-stream") : QString::fromStdString(type);
}

} // namespace velmora::sandbox

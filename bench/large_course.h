/*
 * Builds a complete course as JSON and appends it to the sandbox's data. Ids, names and dates are
 * computed from a Scale and loop counters, with no random input, so each run gets the same course.
 * addCourse goes through users, enrollments, groups, assignments and submissions in turn, and
 * later parts refer to earlier ones by recomputing their ids. Two things are carried along: the
 * staff list, from which graders are dealt out, and the shape of each assignment, which the
 * submissions read back. The grading configuration grows beside the assignments and is stored
 * last, as the text of a course file.
 */
#pragma once

// The large course the benchmarks open, generated into the sandbox's data:
// 2,000 students, 8 staff (the sandbox's default teacher among them), 300
// groups in two group sets (200 project teams of 10, 100 lab groups of 20;
// every student is in one of each), 4 assignment groups with 40 assignments
// (the 8 project assignments are group work), 20,000 submitted submissions
// (10 per student; those of project assignments carry their team) and a
// grading configuration file that uses every grading mode. `huge` is ten
// times as large.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::bench::large_course {

using Data = nlohmann::ordered_json;

// A generated course and the ids it starts from; two courses in one sandbox
// do not share an id.
struct Scale {
    // Also yields the section id and the files folder id through its distance from 40320, so a
    // further scale needs a course id of its own: 40321 gives section 77001, 40322 gives 77002.
    qint64 courseId;
    int studentCount;
    int staffCount; // the default teacher and the rest
    // Count times size must equal studentCount, for teams and for labs, if every student is to be
    // in one of each: 200 * 10 = 2,000 and 100 * 20 = 2,000.
    int teamCount, teamSize;
    int labCount, labSize;
    // At most 10 keeps a student's assignments distinct: they are 4 apart, and 10 steps of 4 go
    // once round the 40 assignments.
    int submissionsPerStudent;
    // firstStaff itself is given to nobody: entry 0 of the staff is the default teacher, so
    // generated staff start at firstStaff + 1.
    qint64 firstStudent, firstStaff;
    qint64 teamSet, labSet;
    qint64 firstTeam, firstLab;
    qint64 firstAssignment;
    qint64 firstEnrollment, firstMembership, firstSubmission, firstAssignmentGroup, fileId;
};
// Must equal the sum of the counts in assignmentGroupShapes (16 + 12 + 8 + 4), because submissions
// use numbers below it to index the list of generated assignments.
inline constexpr int assignmentCount = 40;

// 2,000 students, 300 groups, 20,000 submissions: the course every case opens.
inline constexpr Scale large{40321,  2000,    8,       200,      10,    100,    20,
                             10,     710000,  709000,  8801,     8802,  880000, 881000,
                             450000, 9900000, 5500000, 30000000, 66000, 3390001};
// 20,000 students, 2,000 groups, 200,000 submissions: memory at scale.
inline constexpr Scale huge{40322,  20000,    20,       1000,     20,    1000,    20,
                            10,     1000000,  990000,   8803,     8804,  1100000, 1200000,
                            460000, 19900000, 25500000, 50000000, 67000, 3390002};

// Counts days from 1 February 2026 and minutes from 08:00 UTC; isoTime(2, 0) is
// 2026-02-03T08:00:00Z and negative days fall before February. QTime wraps at midnight without
// touching the date, so minute 960 gives 00:00 of the same day.
inline std::string isoTime(int day, int minute) {
    return QDateTime(QDate(2026, 2, 1).addDays(day), QTime(8, 0).addSecs(60 * minute), Qt::UTC)
        .toString(Qt::ISODate)
        .toStdString();
}

// The assignment groups: name, number of assignments, submission type, group work.
struct AssignmentGroupShape {
    const char* name;
    int count;
    const char* submissionType;
    bool groupWork;
    const char* grading; // the mode the configuration file gives its assignments
};
// The order here fixes ids and positions. In the large course Homework gets 450000 to 450015, Labs
// up to 450027, Projects up to 450035 and Exams up to 450039.
inline constexpr AssignmentGroupShape assignmentGroupShapes[] = {
    {"Homework", 16, "online_text_entry", false, "byStudent"},
    {"Labs", 12, "online_upload", false, "byStudent"},
    {"Projects", 8, "online_upload", true, "byGroup"},
    {"Exams", 4, "online_upload", false, "single"},
};

// Appends one course and its users to `data`, which must already hold a numeric default_user_id.
// It may be called once per scale on the same data, as the id ranges of the scales are kept apart.
inline void addCourse(Data& data, const Scale& scale) {
    // The names bind by position, not by name. A field added to or moved in Scale has to change
    // here and in both initializers too, and a swap of two fields of the same type would still
    // compile.
    const auto& [courseId, studentCount, staffCount, teamCount, teamSize, labCount, labSize,
                 submissionsPerStudent, firstStudent, firstStaff, teamSet, labSet, firstTeam,
                 firstLab, firstAssignment, firstEnrollment, firstMembership, firstSubmission,
                 firstAssignmentGroup, fileId] = scale;
    const qint64 sectionId = 77000 + (courseId - 40320);
    const qint64 teacher = data["default_user_id"].get<qint64>();
    // An ordered_json object keeps its members in a vector, so adding a new key to `data` while
    // this reference is in use could leave it dangling. The courses are therefore touched only at
    // the end.
    Data& users = data["users"];
    // Entry 0 is the sandbox's default user, so the loop that writes staff records starts at 1 and
    // adds no second record for that id.
    std::vector<qint64> staff{teacher};
    for (int i = 1; i < staffCount; ++i)
        staff.push_back(firstStaff + i);
    for (int i = 1; i < staffCount; ++i) {
        const std::string n = std::to_string(i);
        users.push_back({{"id", staff[i]},
                         {"name", "Staff Member " + n},
                         {"sortable_name", "Member " + n + ", Staff"},
                         {"short_name", "Staff " + n},
                         {"first_name", "Staff"},
                         {"last_name", "Member " + n},
                         {"created_at", isoTime(-400, i)},
                         {"login_id", "staff" + n + "@staff"},
                         {"sis_user_id", "E" + std::to_string(staff[i])}});
    }
    // Users are numbered from 0, so student i has id firstStudent + i everywhere below;
    // enrollments, memberships and submissions rely on this instead of looking users up.
    for (int i = 0; i < studentCount; ++i) {
        const std::string n = std::to_string(i);
        users.push_back({{"id", firstStudent + i},
                         {"name", "Student Number " + n},
                         {"sortable_name", "Number " + n + ", Student"},
                         {"short_name", "Student " + n},
                         {"first_name", "Student"},
                         {"last_name", "Number " + n},
                         {"created_at", isoTime(-200, i % 1440)},
                         {"login_id", "s" + std::to_string(firstStudent + i) + "@students"},
                         {"sis_user_id", "S" + std::to_string(firstStudent + i)}});
    }

    Data course = {{"id", courseId},
                   {"name", "Introduction to Programming 2026"},
                   {"course_code", "PROG2026"},
                   {"sis_course_id", "2026-PROG-100"},
                   {"start_at", isoTime(-30, 0)},
                   {"end_at", isoTime(90, 0)},
                   {"created_at", isoTime(-60, 0)},
                   {"time_zone", "Europe/Amsterdam"},
                   {"files_folder_id", 990000 + (courseId - 40320)}};
    // Data::array keeps the outer list an array; a plain brace list whose elements are all pairs
    // starting with a string would become an object.
    course["sections"] = Data::array({{{"id", sectionId}, {"name", "Lecture"}}});

    Data enrollments = Data::array();
    qint64 enrollmentId = firstEnrollment;
    // The first two staff are teachers and the others assistants, which makes 2 and 6 in the large
    // course. The id counter runs on into the students, whose enrollments start at 9900008 there.
    for (int i = 0; i < staffCount; ++i)
        enrollments.push_back({{"id", enrollmentId++},
                               {"user_id", staff[i]},
                               {"role", i < 2 ? "TeacherEnrollment" : "TaEnrollment"},
                               {"enrollment_state", "active"},
                               {"course_section_id", sectionId},
                               {"created_at", isoTime(-50, i)}});
    for (int i = 0; i < studentCount; ++i)
        enrollments.push_back({{"id", enrollmentId++},
                               {"user_id", firstStudent + i},
                               {"role", "StudentEnrollment"},
                               {"enrollment_state", "active"},
                               {"course_section_id", sectionId},
                               {"created_at", isoTime(-45, i % 1440)}});
    course["enrollments"] = std::move(enrollments);

    course["group_categories"] = Data::array(
        {{{"id", teamSet}, {"name", "Project Teams"}, {"self_signup", nullptr}, {"role", nullptr}},
         {{"id", labSet}, {"name", "Lab Groups"}, {"self_signup", "enabled"}, {"role", nullptr}}});
    // Members spread over the groups: team t holds students t, t+200, ...;
    // lab l holds students l, l+100, ...
    Data groups = Data::array();
    // Shared by all calls of addGroup, so membership ids run on from teams to labs: 5500000 to
    // 5501999 for the large course's teams, then 5502000 to 5503999 for its labs.
    qint64 membershipId = firstMembership;
    // The stride is the number of groups in the set, so no student lands in two groups of it. Team
    // index 3 of the large course holds 710003, 710203 and so on up to 711803.
    auto addGroup = [&](qint64 id, qint64 category, const std::string& name, int first, int count,
                        int stride) {
        Data members = Data::array();
        for (int k = 0; k < count; ++k)
            members.push_back(
                {{"id", membershipId++}, {"user_id", firstStudent + first + k * stride}});
        groups.push_back({{"id", id},
                          {"name", name},
                          {"group_category_id", category},
                          {"created_at", isoTime(-20, first)},
                          {"members", std::move(members)}});
    };
    for (int t = 0; t < teamCount; ++t)
        addGroup(firstTeam + t, teamSet, "Team " + std::to_string(t + 1), t, teamSize, teamCount);
    for (int l = 0; l < labCount; ++l)
        addGroup(firstLab + l, labSet, "Lab " + std::to_string(l + 1), l, labSize, labCount);
    course["groups"] = std::move(groups);

    // Assignments, and the configuration file's record for each. Every record
    // carries the change stamp the application writes, as in a file it wrote
    // before: an unstamped file is stamped and written back when first read.
    const std::string changedAt = "2026-01-31T08:00:00.000000Z";
    const std::string changedBy = std::to_string(teacher);
    Data assignmentGroups = Data::array();
    Data config = {
        {"assignments", Data::object()}, {"students", Data::object()}, {"groups", Data::object()}};
    // Shape of each assignment in id order, read again when submissions are made. Its size doubles
    // as the running number of the assignment being built, so the push must stay at the end of the
    // loop body.
    std::vector<const AssignmentGroupShape*> shapeOf;
    qint64 assignmentId = firstAssignment;
    int position = 0;
    for (const AssignmentGroupShape& shape : assignmentGroupShapes) {
        Data assignments = Data::array();
        for (int k = 0; k < shape.count; ++k, ++assignmentId) {
            // Due dates are 3 days apart and start over after 30 assignments, which keeps them
            // before the course's end on day 90: number 29 is due on day 89, number 30 on day 2
            // again.
            const int day = 2 + 3 * int(shapeOf.size() % 30);
            Data assignment = {{"id", assignmentId},
                               {"name", std::string(shape.name) + " " + std::to_string(k + 1)},
                               {"points_possible", 10.0},
                               {"due_at", isoTime(day, 0)},
                               {"grading_type", "points"},
                               {"submission_types", Data::array({shape.submissionType})},
                               {"position", k + 1},
                               {"created_at", isoTime(-30, k)},
                               {"description", "<p>" + std::string(shape.name) + " " +
                                                   std::to_string(k + 1) +
                                                   ". Details are on the course page.</p>"}};
            if (shape.groupWork)
                assignment["group_category_id"] = teamSet;
            assignments.push_back(std::move(assignment));
            const std::string id = std::to_string(assignmentId);
            // Compares the text through a string_view; comparing the two char pointers would test
            // addresses.
            const bool single = std::string_view(shape.grading) == "single";
            // Only the "single" mode names a grader on the assignment itself, dealt out from the
            // staff in turn; the other modes leave null here and find graders in the student and
            // group records below.
            config["assignments"][id] = {
                {"assignmentId", id},
                {"grading", shape.grading},
                {"graderId", single ? Data(std::to_string(staff[k % staffCount])) : Data()},
                {"changedAt", changedAt},
                {"changedBy", changedBy}};
            shapeOf.push_back(&shape);
        }
        // Four groups at 25 each add up to a weight of 100.
        assignmentGroups.push_back({{"id", firstAssignmentGroup + position},
                                    {"name", shape.name},
                                    {"position", position + 1},
                                    {"group_weight", 25.0},
                                    {"assignments", std::move(assignments)}});
        ++position;
    }
    course["assignment_groups"] = std::move(assignmentGroups);
    // Graders go round by index: in the large course student 710010 gets staff entry 10 % 8 = 2,
    // id 709002.
    for (int i = 0; i < studentCount; ++i) {
        const std::string id = std::to_string(firstStudent + i);
        config["students"][id] = {{"studentId", id},
                                  {"graderId", std::to_string(staff[i % staffCount])},
                                  {"changedAt", changedAt},
                                  {"changedBy", changedBy}};
    }
    // Only project teams get a record; group work is set for teamSet alone, so lab groups need no
    // grader.
    for (int t = 0; t < teamCount; ++t) {
        const std::string id = std::to_string(firstTeam + t);
        config["groups"][id] = {{"groupId", id},
                                {"graderId", std::to_string(staff[t % staffCount])},
                                {"changedAt", changedAt},
                                {"changedBy", changedBy}};
    }

    // 10 submissions per student: assignments s, s+4, ..., s+36 (mod 40).
    Data submissions = Data::array();
    qint64 submissionId = firstSubmission;
    for (int i = 0; i < studentCount; ++i) {
        for (int k = 0; k < submissionsPerStudent; ++k) {
            // As 40 is a multiple of 4, a student stays on assignments with the same remainder by
            // 4: student 41 gets 1, 5, ... 37. That is 4 homeworks, 3 labs, 2 projects and 1 exam
            // for each student, and 500 submissions per assignment in the large course. Both team
            // strides, 200 and 1,000, are multiples of 40, so team members submit the same
            // projects.
            const int a = (i + 4 * k) % assignmentCount;
            const AssignmentGroupShape& shape = *shapeOf[std::size_t(a)];
            // All are submitted and carry no grade. Minutes stay below 600, so times lie between
            // 08:00 and 17:59, and the attempt number alternates between 1 and 2.
            Data submission = {{"id", submissionId++},
                               {"assignment_id", firstAssignment + a},
                               {"user_id", firstStudent + i},
                               {"workflow_state", "submitted"},
                               {"submitted_at", isoTime(a % 30, i % 600)},
                               {"submission_type", shape.submissionType},
                               {"attempt", 1 + (i + k) % 2}};
            if (std::string_view(shape.submissionType) == "online_text_entry")
                submission["body"] = "<p>My answer to " + std::string(shape.name) +
                                     ", a few sentences of text written by a student.</p>";
            submissions.push_back(std::move(submission));
        }
    }
    course["submissions"] = std::move(submissions);

    // The configuration is turned into text here, so every record must have been added to it
    // before this point.
    course["files"] = Data::array({{{"id", fileId},
                                    {"display_name", "velmora_config.json"},
                                    {"content_type", "application/json"},
                                    {"content", config.dump()},
                                    {"created_at", isoTime(-10, 0)},
                                    {"updated_at", isoTime(-1, 0)}}});
    data["courses"].push_back(std::move(course));
}

} // namespace velmora::bench::large_course

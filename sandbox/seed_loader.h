#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace velmora::sandbox {

// Reads a seed file into the sandbox's live data model.
//
// The data model (CanvasSandbox::data()) is one JSON object; tests edit it
// freely and every request reads it afresh. Ids are JSON integers. Members of
// stored objects that are not listed here are copied into the replies as they
// are, over the defaults the server fills in, so a test can set any Canvas
// field ("late": true, "grade": "A") on a stored object.
//
// {
//   "root_account_id": 104, "account_id": 117, "enrollment_term_id": 88,
//   "default_user_id": 50412,            // the user behind CanvasSandbox::token()
//   "roles": [{"id": 4, "label": "TeacherEnrollment", "base_role_type": "TeacherEnrollment",
//              "permissions": {"read_sis": true, "view_user_logins": true}}, ...],
//       // built-in roles carry their type as label; custom roles their own name.
//       // read_sis / view_user_logins decide whether "sis_user_id" / "login_id"
//       // appear in the user objects a member of that role is shown;
//       // manage_files_add / manage_files_edit / manage_files_delete decide what
//       // a member may do with the course's files and folders (absent: true for
//       // teacher, TA and designer roles, false for the others).
//   "users": [{"id", "name", "sortable_name", "short_name", "first_name", "last_name",
//              "created_at", "login_id" (absent: no login in this account),
//              "sis_user_id" (null: no SIS record), "token" (made at load when absent)}],
//   "courses": [{
//       "id", "name", "course_code", "start_at", "end_at", "created_at", ...course fields,
//       "sections": [{"id", "name", "created_at", "sis_section_id"?, "integration_id"?,
//                     "start_at"?, "end_at"?, "restrict_enrollments_to_section_dates"?,
//                     "workflow_state"? ("deleted": not listed)}],
//           // the first is the course's default section, named as the course
//       "enrollments": [{"id", "user_id", "role" (a role label), "enrollment_state",
//                        "course_section_id", ...}],   // "type" follows from the role
//           // one per user and section: a student in two sections has two
//       "group_categories": [{"id", "name", ...}],
//       "groups": [{"id", "name", "group_category_id",
//                   "members": [{"id" (membership id), "user_id", "workflow_state"?} or a
//                               plain user id]}],
//       "assignment_groups": [{"id", "name", "position", "group_weight",
//                              "assignments": [{"id", "name", "points_possible", "due_at",
//                                               "submission_types", "grading_type",
//                                               "group_category_id"?, ...}]}],
//       "submissions": [{"id", "assignment_id", "user_id", "workflow_state", "submitted_at",
//                        "submission_type", "attempt", "body"?, "url"?, "grade"?, "score"?,
//                        "graded_at"?, "grader_id"?}],
//       "files_folder_id",                   // the root folder's id
//       "folders": [{"id", "name", "parent_folder_id", "locked", "hidden", "lock_at",
//                    "unlock_at", "position", "created_at", "updated_at"}],
//           // made at load with the root folder alone ("course files") when absent
//       "files": [{"id", "display_name", "filename"? (defaults to display_name),
//                  "content_type", "content" (the bytes as text) or "content_base64",
//                  "created_at", "updated_at", "uuid" (made at load when absent),
//                  "folder_id" (the course's "files_folder_id" when absent),
//                  "locked"?, "hidden"?, "lock_at"?, "unlock_at"?}]
//   }]
// }
//
// Times in a seed file may be relative to the moment of loading: "@-3600" is an
// hour before it, "@86400" a day after. Loading turns them into ISO 8601 UTC
// ("2026-03-02T09:15:00Z"), so the live model holds only absolute times.
class SeedLoader {
public:
    // Nothing, with `error` set, when the file cannot be read or is not a seed.
    static std::optional<nlohmann::ordered_json> load(const QString& file, const QDateTime& now,
                                                      QString* error = nullptr);
    // Resolves relative times and adds missing tokens, file uuids and folders in place.
    static void complete(nlohmann::ordered_json& data, const QDateTime& now);
    static QString makeToken();
    static QString makeUuid();
};

} // namespace velmora::sandbox

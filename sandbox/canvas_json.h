#pragma once

#include "sandbox_state.h"

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora::sandbox {

// Turns stored objects into the JSON Canvas sends: the defaults Canvas fills
// in, then every stored member that is not bookkeeping, in Canvas's order.
class CanvasJson {
public:
    explicit CanvasJson(SandboxState& state);

    // Group memberships of one course: user id -> ids of the groups they belong to.
    using GroupIndex = std::unordered_map<qint64, std::vector<const Json*>>;
    // Of the users in `only` alone when given (those of one page).
    static GroupIndex groupIndex(const Json& course,
                                 const std::unordered_set<qint64>* only = nullptr);

    Json self(const Json& user) const;
    // The short user object nested in enrollments and submissions.
    Json user(const Json& user, const SandboxState::Access& viewer) const;
    Json course(const Json& course, qint64 viewerId) const;
    Json enrollment(const Json& enrollment, const Json& course, const SandboxState::Access& viewer,
                    const GroupIndex* groupIds) const;
    // A course section as section_json gives it; `totalStudents` when the
    // list was asked to include them.
    Json section(const Json& section, const Json& course, const SandboxState::Access& viewer,
                 std::optional<qint64> totalStudents) const;
    // Canvas lists at most this many members with a group ("include[]" = "users").
    static constexpr std::size_t groupMemberLimit = 1000;
    // With `users` (see groupUsers) after "leader", where Canvas puts them.
    Json group(const Json& group, const Json& course, const Json* users = nullptr) const;
    // The group's set as group_category_json gives it; null for a group in none.
    Json groupCategory(const Json& group, const Json& course) const;
    // The members a group lists when asked with "include[]" = "users", by
    // sortable name, at most groupMemberLimit: for staff every membership
    // that is not deleted (of users not deleted), for others the accepted
    // members who take part in the course.
    Json groupUsers(const Json& group, const Json& course,
                    const SandboxState::Access& viewer) const;
    Json membership(const Json& member, std::size_t index, const Json& group) const;
    Json assignmentGroup(const Json& assignmentGroup, const Json& course, bool withAssignments,
                         const std::unordered_map<qint64, int>* needsGrading) const;
    Json assignment(const Json& assignment, const Json& course, qint64 assignmentGroupId,
                    const std::unordered_map<qint64, int>* needsGrading) const;

    struct SubmissionIncludes {
        bool group = false;
        bool assignment = false;
        bool user = false;
        bool comments = false;
        // "anonymize_user_id" among the request's parameters: Canvas then
        // leaves out "user_id" and names the work by "anonymous_id" instead.
        bool anonymizeUserId = false;
    };
    // Whether the assignment hides its students from graders: anonymous
    // grading on while its grades are not posted (for moderated grading,
    // not published).
    bool anonymizesStudents(const Json& assignment, const Json& course) const;
    // The short id naming a submission without its student: the stored
    // one, else one made from the submission id.
    static std::string anonymousId(const Json& submission);
    // A submission as JSON text, appended to `out`.
    void appendSubmission(std::string& out, const Json& submission, const Json& course,
                          const Json* assignment, const GroupIndex& groups,
                          const SubmissionIncludes& includes,
                          const SandboxState::Access& viewer) const;
    // How a file looks to the one asking for it.
    struct FileView {
        bool hidden = false;        // the file or a folder above it is hidden
        bool canViewHidden = true;  // staff: hidden and locked files are theirs to see
        bool lockedForUser = false; // locked, itself or by a folder, for this viewer
    };
    // A file locked for the viewer comes without its download address, and
    // says why (as Canvas's attachment_json and locked_json do).
    Json file(const Json& file, const FileView& view) const;
    // As staff see it.
    Json file(const Json& file) const;

    static QByteArray fileContent(const Json& file);
    static QString fileContentType(const Json& file);
    static std::string shortType(const std::string& baseType);

private:
    static void overlay(Json& out, const Json& stored,
                        std::initializer_list<std::string_view> bookkeeping);
    std::string url(const QString& path) const;
    // url() of the root, kept while the host stays the same.
    const std::string& baseUrl() const;

    SandboxState& state_;
    mutable QString baseHost_;
    mutable std::string baseUrl_;
    mutable std::string lastDueText_;
    mutable std::optional<qint64> lastDue_;
    mutable quint64 anonymizedRevision_ = 0;
    mutable std::unordered_map<const Json*, bool> anonymized_;
};

} // namespace velmora::sandbox

#include "course/ungraded_work.h"

#include "canvas/records/assignment_group.h"
#include "course/list_reading.h"

#include <algorithm>

namespace velmora {

namespace {

// Numeric ids in numeric order; the whole list's order when read in one go.
bool byId(const SubmissionPtr& a, const SubmissionPtr& b) {
    if (a->id.size() != b->id.size())
        return a->id.size() < b->id.size();
    return a->id < b->id;
}

std::unordered_map<std::string, int> countByAssignment(const std::vector<SubmissionPtr>& work) {
    std::unordered_map<std::string, int> counts;
    for (const SubmissionPtr& submission : work)
        ++counts[submission->assignmentId];
    return counts;
}

} // namespace

void readListed(const std::vector<Json>& page, ListedAssignments& into) {
    for (const AssignmentGroup& group : readEach(page, AssignmentGroup::fromJson)) {
        for (const AssignmentPtr& assignment : group.assignments) {
            into.ids.push_back(assignment->id);
            if (assignment->needsGradingCount)
                into.waiting.emplace(assignment->id, *assignment->needsGradingCount);
        }
    }
}

// The assignments for which Canvas counts more waiting work than `work` holds.
std::vector<std::string> shortOf(const std::vector<SubmissionPtr>& work,
                                 const ListedAssignments& listed,
                                 const std::vector<std::string>& checked) {
    const auto found = countByAssignment(work);
    std::vector<std::string> ids;
    for (const std::string& id : checked) {
        const auto count = listed.waiting.find(id);
        const auto held = found.find(id);
        if (count != listed.waiting.end() &&
            count->second > (held == found.end() ? 0 : held->second))
            ids.push_back(id);
    }
    return ids;
}

// The assignments whose waiting work, as held, differs in number from
// Canvas's count: something changed that the changes lists do not show
// (work no longer handed in, a student gone from the course).
std::vector<std::string> differingFrom(const std::vector<SubmissionPtr>& work,
                                       const ListedAssignments& listed) {
    const auto found = countByAssignment(work);
    std::vector<std::string> ids;
    for (const std::string& id : listed.ids) {
        const auto count = listed.waiting.find(id);
        const auto held = found.find(id);
        if (count != listed.waiting.end() &&
            count->second != (held == found.end() ? 0 : held->second))
            ids.push_back(id);
    }
    return ids;
}

// In id order, each submission once, only of the assignments listed.
std::vector<SubmissionPtr> tidied(std::vector<SubmissionPtr> list,
                                  const std::unordered_set<std::string>& current) {
    std::erase_if(list, [&current](const SubmissionPtr& submission) {
        return !current.contains(submission->assignmentId);
    });
    std::stable_sort(list.begin(), list.end(), byId);
    list.erase(
        std::unique(list.begin(), list.end(),
                    [](const SubmissionPtr& a, const SubmissionPtr& b) { return a->id == b->id; }),
        list.end());
    return list;
}

// The held ungraded work with the changes read since, each list in the order
// read: work that waits comes in (or stays, as read now); the rest goes.
std::vector<SubmissionPtr> withChanges(const std::vector<SubmissionPtr>& held,
                                       const std::vector<const SubmissionRead*>& changes,
                                       const std::unordered_set<std::string>& current) {
    std::unordered_map<std::string, SubmissionPtr> kept;
    kept.reserve(held.size());
    for (const SubmissionPtr& submission : held)
        kept.emplace(submission->id, submission);
    for (const SubmissionRead* changed : changes) {
        for (const std::string& id : changed->settled)
            kept.erase(id);
        for (const SubmissionPtr& submission : changed->waiting)
            kept.insert_or_assign(submission->id, submission);
    }
    std::vector<SubmissionPtr> list;
    list.reserve(kept.size());
    for (auto& [id, submission] : kept)
        list.push_back(std::move(submission));
    return tidied(std::move(list), current);
}

// `work` with the work of the assignments read again replaced by what was read.
std::vector<SubmissionPtr> withAssignmentsRead(std::vector<SubmissionPtr> work,
                                               const std::vector<std::string>& assignments,
                                               const std::vector<SubmissionPtr>& read,
                                               const std::unordered_set<std::string>& current) {
    const std::unordered_set<std::string> again(assignments.begin(), assignments.end());
    std::erase_if(work, [&again](const SubmissionPtr& submission) {
        return again.contains(submission->assignmentId);
    });
    work.insert(work.end(), read.begin(), read.end());
    return tidied(std::move(work), current);
}

} // namespace velmora

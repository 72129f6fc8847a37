#pragma once

#include "canvas/records/submission.h"

#include "json/json_fields.h"
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

// The pure steps of reading a course's ungraded work: what a read found, and
// how reads of the whole, of changes and of single assignments are merged
// into what is held. Nothing here asks Canvas.

// What one read of a submission list gave: the work waiting for a grade,
// read whole, and the ids of the rest.
struct SubmissionRead {
    std::vector<SubmissionPtr> waiting;
    std::vector<std::string> settled;
    // Those of the rest that were handed in, read whole for their times.
    std::vector<SubmissionPtr> handedIn = {};
};

// The assignments listed, with Canvas's count of the work waiting in each
// where the reply gives one.
struct ListedAssignments {
    std::vector<std::string> ids;
    std::unordered_map<std::string, int> waiting;
};

// Appends the assignments of one page of the assignment group list.
void readListed(const std::vector<Json>& page, ListedAssignments& into);

// The assignments among `checked` for which Canvas counts more waiting work
// than `work` holds.
std::vector<std::string> shortOf(const std::vector<SubmissionPtr>& work,
                                 const ListedAssignments& listed,
                                 const std::vector<std::string>& checked);

// The assignments whose waiting work, as held, differs in number from
// Canvas's count: something changed that the changes lists do not show
// (work no longer handed in, a student gone from the course).
std::vector<std::string> differingFrom(const std::vector<SubmissionPtr>& work,
                                       const ListedAssignments& listed);

// In id order (numeric ids numerically), each submission once, only of the
// assignments in `current`.
std::vector<SubmissionPtr> tidied(std::vector<SubmissionPtr> list,
                                  const std::unordered_set<std::string>& current);

// The held ungraded work with the changes read since, each list in the order
// read: work that waits comes in (or stays, as read now); the rest goes.
std::vector<SubmissionPtr> withChanges(const std::vector<SubmissionPtr>& held,
                                       const std::vector<const SubmissionRead*>& changes,
                                       const std::unordered_set<std::string>& current);

// `work` with the work of the assignments read again replaced by what was read.
std::vector<SubmissionPtr> withAssignmentsRead(std::vector<SubmissionPtr> work,
                                               const std::vector<std::string>& assignments,
                                               const std::vector<SubmissionPtr>& read,
                                               const std::unordered_set<std::string>& current);

} // namespace velmora

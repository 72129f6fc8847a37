#pragma once

namespace velmora {

// How the course loaders ask for Canvas's lists. The defaults take the
// fewest requests; another shape only serves to compare with clients that
// ask otherwise.
struct ListShape {
    // Elements asked for a page, by list; zero leaves the page size to the
    // server.
    int enrollmentsPerPage = 100;
    int groupsPerPage = 100;
    int membershipsPerPage = 100;
    int assignmentGroupsPerPage = 100;
    int submissionsPerPage = 100;
    int sectionsPerPage = 100;
    // The group list is asked for each group's members; false reads every
    // group's membership list instead.
    bool membersWithGroups = true;
};

} // namespace velmora

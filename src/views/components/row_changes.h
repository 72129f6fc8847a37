#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace velmora {

// How one listing of rows becomes another, as a list view wants to be told:
// the rows to remove, the rows to insert, and the rows that stay. A row is
// named by an identity unique in its listing. Rows that stay keep their
// order; where they do not (rows that moved), everything between the first
// and the last difference is removed and inserted again.
struct RowChanges {
    using Run = std::pair<int, int>; // first and last row, both included

    // Runs of the old listing, the last run first, so that each removal
    // leaves the rows of the next one where they were.
    std::vector<Run> removals;
    // Runs of the new listing, the first run first, each inserted where it
    // stands in the new listing.
    std::vector<Run> insertions;
    // The rows that stay: their row in the old listing and in the new one.
    std::vector<std::pair<int, int>> kept;

    static RowChanges between(const std::vector<QString>& before,
                              const std::vector<QString>& after);
};

} // namespace velmora

#include "views/components/row_changes.h"

#include <QSet>
#include <algorithm>

namespace velmora {

namespace {

// Rows in rising order as runs of consecutive rows.
void addRuns(const std::vector<int>& rows, std::vector<RowChanges::Run>& runs) {
    for (size_t i = 0; i < rows.size();) {
        size_t end = i + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        runs.emplace_back(rows[i], rows[end - 1]);
        i = end;
    }
}

} // namespace

RowChanges RowChanges::between(const std::vector<QString>& before,
                               const std::vector<QString>& after) {
    RowChanges changes;
    const int oldSize = int(before.size());
    const int newSize = int(after.size());
    int prefix = 0;
    while (prefix < oldSize && prefix < newSize && before[size_t(prefix)] == after[size_t(prefix)])
        ++prefix;
    int suffix = 0;
    while (suffix < oldSize - prefix && suffix < newSize - prefix &&
           before[size_t(oldSize - 1 - suffix)] == after[size_t(newSize - 1 - suffix)])
        ++suffix;

    for (int row = 0; row < prefix; ++row)
        changes.kept.emplace_back(row, row);
    const int oldEnd = oldSize - suffix;
    const int newEnd = newSize - suffix;

    // Between the two: the rows found on both sides, if they keep their order.
    QSet<QString> oldMiddle;
    QSet<QString> newMiddle;
    for (int row = prefix; row < oldEnd; ++row)
        oldMiddle.insert(before[size_t(row)]);
    for (int row = prefix; row < newEnd; ++row)
        newMiddle.insert(after[size_t(row)]);
    bool inOrder = oldMiddle.size() == oldEnd - prefix && newMiddle.size() == newEnd - prefix;
    std::vector<std::pair<int, int>> middleKept;
    std::vector<int> removed;
    std::vector<int> inserted;
    if (inOrder) {
        std::vector<int> stayingOld;
        for (int row = prefix; row < oldEnd; ++row)
            (newMiddle.contains(before[size_t(row)]) ? stayingOld : removed).push_back(row);
        std::vector<int> stayingNew;
        for (int row = prefix; row < newEnd; ++row)
            (oldMiddle.contains(after[size_t(row)]) ? stayingNew : inserted).push_back(row);
        for (size_t i = 0; i < stayingOld.size() && inOrder; ++i)
            inOrder = before[size_t(stayingOld[i])] == after[size_t(stayingNew[i])];
        for (size_t i = 0; i < stayingOld.size() && inOrder; ++i)
            middleKept.emplace_back(stayingOld[i], stayingNew[i]);
    }
    if (!inOrder) {
        middleKept.clear();
        removed.clear();
        inserted.clear();
        for (int row = prefix; row < oldEnd; ++row)
            removed.push_back(row);
        for (int row = prefix; row < newEnd; ++row)
            inserted.push_back(row);
    }
    changes.kept.insert(changes.kept.end(), middleKept.begin(), middleKept.end());
    for (int k = suffix; k > 0; --k)
        changes.kept.emplace_back(oldSize - k, newSize - k);

    addRuns(removed, changes.removals);
    std::reverse(changes.removals.begin(), changes.removals.end());
    addRuns(inserted, changes.insertions);
    return changes;
}

} // namespace velmora

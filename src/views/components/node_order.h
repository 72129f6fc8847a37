#pragma once

#include "views/components/tree_list_model.h"

#include <vector>

namespace velmora {

// The order of a panel's top-level nodes, each with its children after it:
// by sort name (folded from the text where none is given), or by grader
// (unclaimed first, then by the grader's name), then by sort name. Equal
// nodes keep their order, and a listing already in order is left as it is.
class NodeOrder {
public:
    static void sort(std::vector<TreeListModel::Node>& nodes, TreeListModel::SortOrder order);
};

} // namespace velmora

#include "views/components/node_order.h"

#include <algorithm>

namespace velmora {

void NodeOrder::sort(std::vector<TreeListModel::Node>& nodes, TreeListModel::SortOrder order) {
    // Each block: a top-level node and its children, [begin, end).
    struct Block {
        size_t begin;
        size_t end;
    };
    std::vector<Block> blocks;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].depth == 0 || blocks.empty())
            blocks.push_back({i, i + 1});
        else
            blocks.back().end = i + 1;
    }
    for (const Block& block : blocks) {
        TreeListModel::Node& top = nodes[block.begin];
        if (top.sortName.isEmpty())
            top.sortName = TreeListModel::folded(top.text);
    }
    const auto byName = [&nodes](const Block& a, const Block& b) {
        return nodes[a.begin].sortName < nodes[b.begin].sortName;
    };
    const auto byGrader = [&nodes, &byName](const Block& a, const Block& b) {
        const TreeListModel::Node& x = nodes[a.begin];
        const TreeListModel::Node& y = nodes[b.begin];
        if (x.graderId.has_value() != y.graderId.has_value())
            return !x.graderId.has_value();
        if (x.graderId && x.graderName != y.graderName)
            return x.graderName < y.graderName;
        if (x.graderId && x.graderId != y.graderId)
            return *x.graderId < *y.graderId;
        return byName(a, b);
    };
    const bool sorted = order == TreeListModel::SortOrder::name
                            ? std::is_sorted(blocks.begin(), blocks.end(), byName)
                            : std::is_sorted(blocks.begin(), blocks.end(), byGrader);
    if (sorted)
        return;
    if (order == TreeListModel::SortOrder::name)
        std::stable_sort(blocks.begin(), blocks.end(), byName);
    else
        std::stable_sort(blocks.begin(), blocks.end(), byGrader);
    std::vector<TreeListModel::Node> ordered;
    ordered.reserve(nodes.size());
    for (const Block& block : blocks)
        for (size_t i = block.begin; i < block.end; ++i)
            ordered.push_back(std::move(nodes[i]));
    nodes = std::move(ordered);
}

} // namespace velmora

#include "views/components/tree_list_model.h"

#include "app/server_info_notifier.h"

#include <QStringView>
#include <algorithm>

namespace velmora {

namespace {

// Whether row `a` of one listing and row `b` of another show the same node.
bool sameNode(const std::vector<TreeListModel::Node>& nodesA, int a,
              const std::vector<TreeListModel::Node>& nodesB, int b) {
    const TreeListModel::Node& x = nodesA[size_t(a)];
    const TreeListModel::Node& y = nodesB[size_t(b)];
    if (x.depth != y.depth || x.key != y.key)
        return false;
    return x.parent < 0 || nodesA[size_t(x.parent)].key == nodesB[size_t(y.parent)].key;
}

// What a row shows, apart from where the node sits in the tree.
bool sameContent(const TreeListModel::Node& x, const TreeListModel::Node& y) {
    return x.kind == y.kind && x.text == y.text && x.detail == y.detail &&
           x.targetId == y.targetId && x.graderId == y.graderId &&
           (x.childCount > 0) == (y.childCount > 0);
}

} // namespace

TreeListModel::TreeListModel(QObject* parent)
    : QAbstractListModel(parent) {
    followChanges(this, [this] { sync(); });
}

TreeListModel::~TreeListModel() = default;

int TreeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TreeListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Node& node = m_nodes[size_t(m_rows[size_t(index.row())])];
    switch (role) {
    case KeyRole:
        return node.key;
    case DepthRole:
        return node.depth;
    case KindRole:
        return node.kind;
    case Qt::DisplayRole:
    case TextRole:
        return node.text;
    case DetailRole:
        return node.detail;
    case HasChildrenRole:
        return node.childCount > 0;
    case ExpandedRole:
        return node.depth == 0 && node.childCount > 0 && m_expanded.contains(node.key);
    case ClaimedRole:
        return node.graderId.has_value();
    case ClaimLabelRole:
        return node.graderId ? QStringLiteral("claimed") : QStringLiteral("claim");
    case TargetIdRole:
        return node.targetId;
    case SelectedRole:
        return !m_selected.isEmpty() && m_selected.contains(selectableAt(index.row()));
    case BadgeRole:
        return node.badge;
    default:
        return {};
    }
}

QHash<int, QByteArray> TreeListModel::roleNames() const {
    return {{KeyRole, "key"},           {DepthRole, "depth"},      {KindRole, "kind"},
            {TextRole, "text"},         {DetailRole, "detail"},    {HasChildrenRole, "hasChildren"},
            {ExpandedRole, "expanded"}, {ClaimedRole, "claimed"},  {ClaimLabelRole, "claimLabel"},
            {TargetIdRole, "targetId"}, {SelectedRole, "selected"},    {BadgeRole, "badge"}};
}

void TreeListModel::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    Q_EMIT courseIdChanged();
    sync();
}

void TreeListModel::setFilter(StudentGroupFilter filter) {
    if (m_filter == filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
    sync();
}

void TreeListModel::setSearch(const QString& search) {
    if (m_search == search)
        return;
    m_search = search;
    m_foldedSearch = folded(search.trimmed());
    Q_EMIT searchChanged();
    apply(m_nodes);
    updateEmptyText();
}

void TreeListModel::setSortOrder(SortOrder order) {
    if (m_sortOrder == order)
        return;
    m_sortOrder = order;
    Q_EMIT sortOrderChanged();
    sync();
}

void TreeListModel::setSortOrderIndex(int index) {
    if (index >= int(SortOrder::name) && index <= int(SortOrder::grader))
        setSortOrder(SortOrder(index));
}

QString TreeListModel::folded(const QString& text) {
    // Letters with accents come apart into the letter and its marks, which
    // are left out; ASCII needs none of that.
    bool plain = true;
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            plain = false;
            break;
        }
    if (plain)
        return text.toLower();
    const QString apart = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(apart.size());
    for (const QChar c : apart)
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
            out.append(c);
    return out.toCaseFolded();
}

void TreeListModel::updateEmptyText() {
    QString text;
    const bool anyEntries = std::any_of(m_nodes.begin(), m_nodes.end(),
                                        [](const Node& node) { return node.depth == 0; });
    if (m_rows.empty() && anyEntries) {
        if (!m_foldedSearch.isEmpty())
            text = QStringLiteral("Nothing matches \u201c%1\u201d").arg(m_search.trimmed());
        else if (m_filter == StudentGroupFilter::unclaimed)
            text = QStringLiteral("Nothing unclaimed");
        else if (m_filter == StudentGroupFilter::mine)
            text = QStringLiteral("Nothing claimed by you");
    }
    if (text != m_emptyText) {
        m_emptyText = text;
        Q_EMIT emptyTextChanged();
    }
}

void TreeListModel::setFilterIndex(int index) {
    if (index >= int(StudentGroupFilter::all) && index <= int(StudentGroupFilter::mine))
        setFilter(StudentGroupFilter(index));
}

void TreeListModel::setExpanded(const QString& key, bool expanded) {
    if (expanded == m_expanded.contains(key))
        return;
    if (expanded)
        m_expanded.insert(key);
    else
        m_expanded.remove(key);
    apply(m_nodes);
    if (const int row = rowOf(key); row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {ExpandedRole});
}

int TreeListModel::rowOf(const QString& key) const {
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const Node& node = m_nodes[size_t(m_rows[row])];
        if (node.depth == 0 && node.key == key)
            return int(row);
    }
    return -1;
}

bool TreeListModel::passes(const Node& top) const {
    if (!m_foldedSearch.isEmpty() && !top.searchText.contains(m_foldedSearch))
        return false;
    switch (m_filter) {
    case StudentGroupFilter::all:
        return true;
    case StudentGroupFilter::unclaimed:
        return !top.graderId;
    case StudentGroupFilter::mine: {
        // Without a current user its id counts as null: the unclaimed match.
        const UserPtr& user = notifier() ? notifier()->user() : UserPtr{};
        return user ? top.graderId == user->id : !top.graderId;
    }
    }
    return false;
}

std::vector<int> TreeListModel::listedRows(const std::vector<Node>& nodes) const {
    std::vector<int> rows;
    rows.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& top = nodes[i];
        const size_t children = size_t(top.childCount);
        if (!passes(top)) {
            i += children;
            continue;
        }
        rows.push_back(int(i));
        if (children > 0 && m_expanded.contains(top.key))
            for (size_t c = 1; c <= children; ++c)
                rows.push_back(int(i + c));
        i += children;
    }
    return rows;
}

void TreeListModel::sync() {
    std::vector<Node> nodes;
    int count = 0;
    if (notifier() && !m_courseId.isEmpty()) {
        const std::shared_ptr<CourseInfo> course = notifier()->courseInfo(courseKey());
        count = build(course.get(), nodes);
        built(course.get());
    } else {
        count = build(nullptr, nodes);
        built(nullptr);
    }
    if (sorted())
        sortNodes(nodes);
    // Link the children to their top-level node.
    int top = -1;
    for (size_t i = 0; i < nodes.size(); ++i) {
        Node& node = nodes[i];
        if (node.depth == 0) {
            top = int(i);
            node.childCount = 0;
            node.parent = -1;
        } else if (top >= 0) {
            node.parent = top;
            ++nodes[size_t(top)].childCount;
        }
    }
    apply(std::move(nodes));
    updateEmptyText();

    const QString heading = headingFor(count);
    if (heading != m_heading) {
        m_heading = heading;
        Q_EMIT headingChanged();
    }
}

void TreeListModel::sortNodes(std::vector<Node>& nodes) const {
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
        Node& top = nodes[block.begin];
        if (top.sortName.isEmpty())
            top.sortName = folded(top.text);
    }
    const auto byName = [&nodes](const Block& a, const Block& b) {
        return nodes[a.begin].sortName < nodes[b.begin].sortName;
    };
    const auto byGrader = [&nodes, &byName](const Block& a, const Block& b) {
        const Node& x = nodes[a.begin];
        const Node& y = nodes[b.begin];
        if (x.graderId.has_value() != y.graderId.has_value())
            return !x.graderId.has_value();
        if (x.graderId && x.graderName != y.graderName)
            return x.graderName < y.graderName;
        if (x.graderId && x.graderId != y.graderId)
            return *x.graderId < *y.graderId;
        return byName(a, b);
    };
    const bool sorted = m_sortOrder == SortOrder::name
                            ? std::is_sorted(blocks.begin(), blocks.end(), byName)
                            : std::is_sorted(blocks.begin(), blocks.end(), byGrader);
    if (sorted)
        return;
    if (m_sortOrder == SortOrder::name)
        std::stable_sort(blocks.begin(), blocks.end(), byName);
    else
        std::stable_sort(blocks.begin(), blocks.end(), byGrader);
    std::vector<Node> ordered;
    ordered.reserve(nodes.size());
    for (const Block& block : blocks)
        for (size_t i = block.begin; i < block.end; ++i)
            ordered.push_back(std::move(nodes[i]));
    nodes = std::move(ordered);
}

void TreeListModel::apply(std::vector<Node> nodes) {
    const std::vector<int> rows = listedRows(nodes);
    const size_t oldSize = m_rows.size();
    const size_t newSize = rows.size();

    size_t prefix = 0;
    while (prefix < oldSize && prefix < newSize &&
           sameNode(m_nodes, m_rows[prefix], nodes, rows[prefix]))
        ++prefix;
    size_t suffix = 0;
    while (suffix < oldSize - prefix && suffix < newSize - prefix &&
           sameNode(m_nodes, m_rows[oldSize - 1 - suffix], nodes, rows[newSize - 1 - suffix]))
        ++suffix;

    // The kept rows whose content differs, as one range of the final listing.
    int firstChanged = -1;
    int lastChanged = -1;
    auto note = [&](size_t oldRow, size_t newRow) {
        const Node& before = m_nodes[size_t(m_rows[oldRow])];
        const Node& after = nodes[size_t(rows[newRow])];
        if (sameContent(before, after))
            return;
        if (firstChanged < 0)
            firstChanged = int(newRow);
        lastChanged = int(newRow);
    };
    for (size_t row = 0; row < prefix; ++row)
        note(row, row);
    for (size_t k = suffix; k > 0; --k)
        note(oldSize - k, newSize - k);

    const size_t oldMiddle = oldSize - prefix - suffix;
    const size_t newMiddle = newSize - prefix - suffix;
    if (oldMiddle > 0) {
        beginRemoveRows({}, int(prefix), int(prefix + oldMiddle - 1));
        m_rows.erase(m_rows.begin() + qsizetype(prefix),
                     m_rows.begin() + qsizetype(prefix + oldMiddle));
        endRemoveRows();
    }
    // The same rows, now pointing into the new tree.
    std::vector<int> kept(rows.begin(), rows.begin() + qsizetype(prefix));
    kept.insert(kept.end(), rows.end() - qsizetype(suffix), rows.end());
    m_nodes = std::move(nodes);
    m_rows = std::move(kept);
    if (newMiddle > 0) {
        beginInsertRows({}, int(prefix), int(prefix + newMiddle - 1));
        m_rows = rows;
        endInsertRows();
    } else {
        m_rows = rows;
    }
    if (firstChanged >= 0)
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged));

    // What is no longer listed leaves the selection; its rows are gone, so
    // no row changes.
    if (!m_selected.isEmpty()) {
        QSet<QString> listed;
        for (const int at : m_rows) {
            const Node& node = m_nodes[size_t(at)];
            if (node.depth == 0 && m_selected.contains(node.targetId))
                listed.insert(node.targetId);
        }
        if (listed.size() != m_selected.size()) {
            m_selected = std::move(listed);
            Q_EMIT selectionChanged();
        }
    }
}

QString TreeListModel::selectableAt(int row) const {
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    const Node* node = &m_nodes[size_t(m_rows[size_t(row)])];
    if (node->depth > 0) {
        if (node->parent < 0)
            return {};
        node = &m_nodes[size_t(node->parent)];
    }
    return node->targetId;
}

void TreeListModel::setSelection(QSet<QString> next) {
    if (next == m_selected)
        return;
    int first = -1;
    int last = -1;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        const QString id = selectableAt(row);
        if (id.isEmpty() || next.contains(id) == m_selected.contains(id))
            continue;
        if (first < 0)
            first = row;
        last = row;
    }
    m_selected = std::move(next);
    if (first >= 0)
        Q_EMIT dataChanged(index(first), index(last), {SelectedRole});
    Q_EMIT selectionChanged();
}

void TreeListModel::clickRow(int row) {
    const QString id = selectableAt(row);
    if (id.isEmpty())
        return;
    m_anchor = id;
    setSelection({id});
}

void TreeListModel::toggleRow(int row) {
    const QString id = selectableAt(row);
    if (id.isEmpty())
        return;
    m_anchor = id;
    QSet<QString> next = m_selected;
    if (!next.remove(id))
        next.insert(id);
    setSelection(std::move(next));
}

void TreeListModel::extendToRow(int row, bool keep) {
    if (selectableAt(row).isEmpty())
        return;
    int anchorRow = -1;
    for (int at = 0; !m_anchor.isEmpty() && at < int(m_rows.size()); ++at)
        if (selectableAt(at) == m_anchor) {
            anchorRow = at;
            break;
        }
    if (anchorRow < 0) {
        clickRow(row);
        return;
    }
    QSet<QString> next = keep ? m_selected : QSet<QString>();
    for (int at = std::min(row, anchorRow); at <= std::max(row, anchorRow); ++at)
        if (const QString id = selectableAt(at); !id.isEmpty())
            next.insert(id);
    setSelection(std::move(next));
}

void TreeListModel::selectAllShown() {
    QSet<QString> next;
    for (int row = 0; row < int(m_rows.size()); ++row)
        if (const QString id = selectableAt(row); !id.isEmpty())
            next.insert(id);
    setSelection(std::move(next));
}

void TreeListModel::clearSelection() {
    m_anchor.clear();
    setSelection({});
}

std::vector<const TreeListModel::Node*> TreeListModel::selectedNodes() const {
    std::vector<const Node*> nodes;
    nodes.reserve(size_t(m_selected.size()));
    for (const int at : m_rows) {
        const Node& node = m_nodes[size_t(at)];
        if (node.depth == 0 && m_selected.contains(node.targetId))
            nodes.push_back(&node);
    }
    return nodes;
}

QStringList TreeListModel::selectedIds() const {
    QStringList ids;
    ids.reserve(m_selected.size());
    for (const Node* node : selectedNodes())
        ids.append(node->targetId);
    return ids;
}

} // namespace velmora

/*
 * Keeps a tree of nodes (m_nodes) and a flat listing of indexes into it (m_rows), and turns each
 * change of either into Qt row signals. sync() has the subclass build the nodes, sorts and links
 * them, then hands them to apply(), which compares the old listing with the new one and moves the
 * model over step by step. Search and expansion skip the build and pass the current nodes through
 * apply() again. The selection and the expanded set hold strings, not rows, so they need no
 * adjusting when indexes shift; apply() drops selected ids that are no longer listed.
 */
#include "views/components/tree_list_model.h"

#include "app/server_info_notifier.h"
#include "views/components/node_order.h"
#include "views/components/row_changes.h"

#include <QStringView>
#include <algorithm>

namespace velmora {

namespace {

// Each listed row's node named by its key, its parent's key and its depth.
std::vector<QString> identities(const std::vector<TreeListModel::Node>& nodes,
                                const std::vector<int>& rows) {
    // The separator keeps the three fields from running together. A child "s1" under "g2" at depth
    // 1 differs from the same "s1" under "g3", so one key may occur under several parents.
    std::vector<QString> out;
    out.reserve(rows.size());
    for (const int row : rows) {
        const TreeListModel::Node& node = nodes[size_t(row)];
        const QString parent = node.parent < 0 ? QString() : nodes[size_t(node.parent)].key;
        out.push_back(node.key + u'\x1f' + parent + u'\x1f' + QString::number(node.depth));
    }
    return out;
}

bool sameContent(const TreeListModel::Node& x, const TreeListModel::Node& y) {
    return x.kind == y.kind && x.text == y.text && x.detail == y.detail &&
           x.targetId == y.targetId && x.graderId == y.graderId &&
           (x.childCount > 0) == (y.childCount > 0);
}

} // namespace

TreeListModel::TreeListModel(QObject* parent)
    : QAbstractListModel(parent) {
    // Only connects; the first build waits for a change or a setter, since build() is pure virtual
    // and cannot be called while the base class is being constructed.
    followChanges(this, [this] { sync(); });
}

TreeListModel::~TreeListModel() = default;

int TreeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TreeListModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid and out-of-range indexes before the two unchecked vector lookups below.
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
        // m_expanded may still hold the key of a node that has lost its children, so both are
        // checked.
        return node.depth == 0 && node.childCount > 0 && m_expanded.contains(node.key);
    case ClaimedRole:
        return node.graderId.has_value();
    case ClaimLabelRole:
        return node.graderId ? QStringLiteral("claimed") : QStringLiteral("claim");
    case TargetIdRole:
        return node.targetId;
    case SelectedRole:
        // m_selected never holds an empty id, as its callers filter those out; a row whose node
        // has no target id therefore reads as not selected.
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
    // Goes through sync(), so the tree and the heading are made anew as well, whereas setSearch()
    // only lists the existing nodes again.
    m_filter = filter;
    Q_EMIT filterChanged();
    sync();
}

void TreeListModel::setSearch(const QString& search) {
    if (m_search == search)
        return;
    m_search = search;
    // Folded once here, so passes() can do a plain substring test per node. Surrounding spaces are
    // dropped for matching, while m_search keeps what was typed.
    m_foldedSearch = folded(search.trimmed());
    Q_EMIT searchChanged();
    relist();
}

void TreeListModel::relist() {
    // apply() takes its argument by value, so this passes a copy; the old tree stays intact in
    // m_nodes for the comparison.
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
    // The range check comes before the cast, so an index such as 2 or -1 is ignored and never
    // becomes an enum value without a name.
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
    // Compatibility decomposition turns "É" into "E" followed by a combining acute; the loop drops
    // the mark and case folding gives "e". So "Éva" and "eva" compare equal. Spacing combining
    // marks are kept.
    const QString apart = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(apart.size());
    for (const QChar c : apart)
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
            out.append(c);
    return out.toCaseFolded();
}

// Reads m_rows, so it must run after apply(). When several things narrow the listing, the search
// is named first, then the filter, then the panel's own narrowing. A course without top-level
// nodes gets no text here.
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
        else
            text = narrowedEmptyText();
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
    // The nodes are unchanged; listedRows() reads m_expanded, so the comparison yields just the
    // child rows to insert or remove.
    apply(m_nodes);
    // The node's own row is kept, and its expanded state is not part of Node, so apply() cannot
    // notice that change. A node hidden by the filter has row -1 and needs no signal.
    if (const int row = rowOf(key); row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {ExpandedRole});
}

int TreeListModel::rowOf(const QString& key) const {
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const Node& node = m_nodes[size_t(m_rows[row])];
        // The depth test matters because a child may carry the same key as a top-level node.
        if (node.depth == 0 && node.key == key)
            return int(row);
    }
    return -1;
}

bool TreeListModel::passes(const Node& top) const {
    if (!m_foldedSearch.isEmpty() && !top.searchText.contains(m_foldedSearch))
        return false;
    if (!narrowedIn(top))
        return false;
    switch (m_filter) {
    case StudentGroupFilter::all:
        return true;
    case StudentGroupFilter::unclaimed:
        return !top.graderId;
    case StudentGroupFilter::mine: {
        // Without a current user its id counts as null: the unclaimed match.
        const UserPtr& user = notifier() ? notifier()->user() : UserPtr{};
        // An unclaimed node has no graderId and so never equals a user's id.
        return user ? top.graderId == user->id : !top.graderId;
    }
    }
    return false;
}

// Relies on childCount being set and on children directly following their node. With A (two
// children) at 0 and B at 3, the result is 0, 3 while A is collapsed and 0, 1, 2, 3 once it is
// expanded. Children are never tested themselves; they follow their top-level node.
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
    // Sorting comes before linking because parent holds indexes into the vector, which a later
    // move of nodes would make wrong.
    if (sorted())
        NodeOrder::sort(nodes, m_sortOrder);
    // Link the children to their top-level node.
    int top = -1;
    // Depths 0, 1, 1, 0 give the first node childCount 2, its children parent 0 and the last node
    // childCount 0. Counts start again from zero here, whatever build() left in them.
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

void TreeListModel::apply(std::vector<Node> nodes) {
    const std::vector<int> rows = listedRows(nodes);
    // Both listings are reduced to identity strings, so a row counts as kept even when its index
    // in the tree has moved.
    const RowChanges changes =
        RowChanges::between(identities(m_nodes, m_rows), identities(nodes, rows));

    // The rows that stay and show something else, as one range of the final
    // listing.
    int firstChanged = -1;
    int lastChanged = -1;
    // One range spans the first to the last differing row: changes in rows 2 and 5 are reported as
    // 2 to 5, with 3 and 4 included. It has to be worked out now, while the old nodes still exist.
    for (const auto& [oldRow, newRow] : changes.kept) {
        if (sameContent(m_nodes[size_t(m_rows[size_t(oldRow)])], nodes[size_t(rows[size_t(newRow)])]))
            continue;
        firstChanged = firstChanged < 0 ? newRow : std::min(firstChanged, newRow);
        lastChanged = std::max(lastChanged, newRow);
    }

    // Removals run against the old tree, so data() still answers correctly for the remaining rows.
    // Each range must fit the listing as the removals before it have left it.
    for (const auto& [first, last] : changes.removals) {
        beginRemoveRows({}, first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
    }
    // The rows that stay, now pointing into the new tree.
    std::vector<int> staying;
    staying.reserve(changes.kept.size());
    for (const auto& kept : changes.kept)
        staying.push_back(rows[size_t(kept.second)]);
    // Tree and row indexes are swapped together between the removals and the insertions, with no
    // signal in between, so no listener sees new nodes through old indexes.
    m_nodes = std::move(nodes);
    m_rows = std::move(staying);
    for (const auto& [first, last] : changes.insertions) {
        beginInsertRows({}, first, last);
        // The same offsets are used in m_rows and in the final listing, so a range fits only once
        // everything before it is in place.
        m_rows.insert(m_rows.begin() + first, rows.begin() + first, rows.begin() + last + 1);
        endInsertRows();
    }
    m_rows = rows;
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
        // listed is a subset of m_selected, so equal sizes mean equal sets.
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
    // Finds the rows whose state flips while the old selection is still there to compare with.
    // Going from the node in row 0 to the one in row 2 reports rows 0 to 2. The new set is stored
    // before the signals, so handlers read the new state.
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
    // remove() returns false when the id was not in the set, and then it is added. The anchor
    // moves either way, even when the click deselects.
    if (!next.remove(id))
        next.insert(id);
    setSelection(std::move(next));
}

void TreeListModel::extendToRow(int row, bool keep) {
    if (selectableAt(row).isEmpty())
        return;
    int anchorRow = -1;
    // The anchor is an id, so it is looked up afresh and may have moved since the click. The first
    // match is the node's own row, since its children come after it.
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
    // Works in both directions: anchor row 4 and row 1 cover rows 1 to 4. The anchor stays put, so
    // a further extension starts from the same node.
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
    // Without an anchor the next extendToRow() acts as a plain click.
    m_anchor.clear();
    setSelection({});
}

// The pointers lead into m_nodes and are good only until the next apply(), which replaces the tree
// even when just a search or an expansion changed.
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
    // Walks the listing instead of the set, because a QSet has no dependable order.
    for (const Node* node : selectedNodes())
        ids.append(node->targetId);
    return ids;
}

} // namespace velmora

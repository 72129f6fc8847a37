#pragma once

#include "course/student_group_filter.h"
#include "views/components/view_model.h"

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class CourseInfo;

// A two-level tree of one course's data, flattened into the rows a list view
// shows. The whole tree is made anew from the application state on every
// change report; the rows listed are the top-level nodes that pass the
// filter, each followed by its children while it is expanded. A node that
// does not pass stays in the tree but is not listed, so hidden rows cost
// the view nothing.
//
// Nodes are identified by their keys (a child by its own and its parent's),
// so what the user expanded survives a rebuild, and a rebuild that lists the
// same rows only reports changed data: the view keeps its delegates and its
// scroll position.
//
// Top-level nodes with a target id (students, groups) can be selected for
// acting on many at once. The selection holds target ids, so it survives a
// rebuild too; it holds only listed nodes: a node that a rebuild or the
// filter takes out of the listing leaves it.
class TreeListModel : public QAbstractListModel, public ViewModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY courseIdChanged)
    // A StudentGroupFilter by index: 0 all, 1 unclaimed, 2 mine.
    Q_PROPERTY(int filter READ filterIndex WRITE setFilterIndex NOTIFY filterChanged)
    // The panel's heading with its count.
    Q_PROPERTY(QString heading READ heading NOTIFY headingChanged)
    // Lists only the top-level nodes whose search text holds this, beside the
    // filter; case and accents aside.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // A SortOrder by index: 0 by name, 1 by grader.
    Q_PROPERTY(int sortOrder READ sortOrderIndex WRITE setSortOrderIndex NOTIFY sortOrderChanged)
    // What an empty listing says while the course has entries that the
    // filter or the search leave out ("Nothing unclaimed"); empty otherwise.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)
    // The target ids of the selected nodes, in listing order.
    Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        DepthRole,
        // What the node stands for, e.g. "student", "groups", "grader".
        KindRole,
        TextRole,
        // A second text: a subtitle or a second line; empty when there is none.
        DetailRole,
        HasChildrenRole,
        ExpandedRole,
        ClaimedRole,
        // "claim" or "claimed".
        ClaimLabelRole,
        // The id that a tap on the row acts on (student, group, assignment).
        TargetIdRole,
        // The row's top-level node is selected (child rows show their node's state).
        SelectedRole,
        // A short figure shown at the row's end ("12 to grade"); empty for none.
        BadgeRole,
    };

    // How the top-level nodes are listed: by their sort name, or by the name
    // of their grader (unclaimed first), then by sort name. Equal ones keep
    // the course's order.
    enum class SortOrder { name, grader };

    struct Node {
        QString key;
        QString kind;
        QString text;
        QString detail;
        QString targetId;
        QString badge;
        // The claiming grader of the node's top-level node; the filter reads it.
        std::optional<std::string> graderId;
        // Top-level nodes: what the search looks in and what they sort by,
        // both as folded() gives them, and the grader's name to sort by.
        QString searchText;
        QString sortName;
        QString graderName;
        // Top-level nodes: the ids of the sections they are in, for a panel
        // that narrows its listing to one.
        QStringList sectionIds;
        int depth = 0;
        // Top-level nodes: the number of children that follow it.
        int childCount = 0;
        // Children: the index of the top-level node in the tree.
        int parent = -1;

        bool operator==(const Node&) const = default;
    };

    explicit TreeListModel(QObject* parent = nullptr);
    ~TreeListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    StudentGroupFilter filter() const { return m_filter; }
    void setFilter(StudentGroupFilter filter);
    int filterIndex() const { return int(m_filter); }
    void setFilterIndex(int index);
    QString heading() const { return m_heading; }
    QString search() const { return m_search; }
    void setSearch(const QString& search);
    SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(SortOrder order);
    int sortOrderIndex() const { return int(m_sortOrder); }
    void setSortOrderIndex(int index);
    QString emptyText() const { return m_emptyText; }

    // Text as the search compares it: lower case, without accents or other
    // combining marks.
    static QString folded(const QString& text);

    // Expansion of a top-level node by key; kept across rebuilds, also for
    // nodes that are hidden or gone for the moment.
    Q_INVOKABLE void setExpanded(const QString& key, bool expanded);
    Q_INVOKABLE void toggleExpanded(const QString& key) { setExpanded(key, !isExpanded(key)); }
    Q_INVOKABLE bool isExpanded(const QString& key) const { return m_expanded.contains(key); }
    // The row listing the top-level node of that key, or -1.
    Q_INVOKABLE int rowOf(const QString& key) const;

    // Makes the tree anew from the application state.
    void sync();

    // Selection by row; a child row stands for its top-level node, and rows
    // without a target id are not selectable. A click selects the row's node
    // alone; a toggle (Ctrl-click, Space) adds or removes it; both make it
    // the anchor. Extending (Shift-click) selects the nodes listed from the
    // anchor to the row, in place of the selection or, with `keep`
    // (Ctrl+Shift-click), in addition to it; without a listed anchor it is a
    // click.
    Q_INVOKABLE void clickRow(int row);
    Q_INVOKABLE void toggleRow(int row);
    Q_INVOKABLE void extendToRow(int row, bool keep = false);
    // Every node listed under the current filter.
    Q_INVOKABLE void selectAllShown();
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE bool isSelected(const QString& targetId) const {
        return m_selected.contains(targetId);
    }
    QStringList selectedIds() const;
    int selectedCount() const { return int(m_selected.size()); }

    // All nodes of the last build, listed or not, in tree order.
    const std::vector<Node>& nodes() const { return m_nodes; }

Q_SIGNALS:
    void courseIdChanged();
    void filterChanged();
    void headingChanged();
    void searchChanged();
    void sortOrderChanged();
    void emptyTextChanged();
    void selectionChanged();

protected:
    // Appends the course's nodes in tree order (each top-level node followed
    // by its children; `childCount` and `parent` are filled in afterwards)
    // and gives the count for the heading. `course` is null
    // while the course has no data.
    virtual int build(const CourseInfo* course, std::vector<Node>& nodes) const = 0;
    virtual QString headingFor(int count) const = 0;
    // Called after each build with the course it was made from (or null).
    virtual void built(const CourseInfo*) {}
    // Whether the top-level nodes follow the sort order; else they keep the
    // order they are built in.
    virtual bool sorted() const { return false; }
    // A panel's own narrowing beside the filter and the search: whether a
    // top-level node is listed, and what an empty listing says when nothing
    // else explains it.
    virtual bool narrowedIn(const Node&) const { return true; }
    virtual QString narrowedEmptyText() const { return {}; }
    // Lists the nodes of the last build again, after the panel's own
    // narrowing changed.
    void relist();

    std::string courseKey() const { return m_courseId.toStdString(); }
    // The selected top-level nodes, in listing order.
    std::vector<const Node*> selectedNodes() const;

private:
    bool passes(const Node& top) const;
    // Puts the top-level nodes, each with its children, in the sort order.
    void updateEmptyText();
    std::vector<int> listedRows(const std::vector<Node>& nodes) const;
    // Lists `nodes` in place of the current ones; rows kept at both ends stay
    // where they are and only the middle is removed and inserted.
    void apply(std::vector<Node> nodes);
    // The target id of the top-level node of a listed row; empty when the
    // row does not exist or its node is not selectable.
    QString selectableAt(int row) const;
    // Takes `next` as the selection and reports the rows whose state changed.
    void setSelection(QSet<QString> next);

    QString m_courseId;
    StudentGroupFilter m_filter = StudentGroupFilter::all;
    QString m_heading;
    QString m_search;
    // m_search as folded() gives it.
    QString m_foldedSearch;
    SortOrder m_sortOrder = SortOrder::name;
    QString m_emptyText;
    QSet<QString> m_expanded;
    QSet<QString> m_selected;
    // The target id last clicked or toggled: where an extension starts.
    QString m_anchor;
    std::vector<Node> m_nodes;
    // Indexes into m_nodes, one per listed row.
    std::vector<int> m_rows;
};

} // namespace velmora

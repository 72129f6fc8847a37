#pragma once

#include "views/components/tree_list_model.h"

namespace velmora {

// The groups panel: one node per group of the course that has members ("name
// (count members)" with the claim label, and "graded by: " as its detail while
// a grader holds the claim), with one child per member id, shown by name or,
// for a member who is no student of the course, by user id.
// Kinds: "group", "member".
class GroupsTreeModel : public TreeListModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit GroupsTreeModel(QObject* parent = nullptr);
    ~GroupsTreeModel() override;

    // Claims the group for the current user (moving another grader's claim).
    Q_INVOKABLE void claim(const QString& groupId);
    // Leaves an entry without a grader.
    Q_INVOKABLE void release(const QString& groupId);
    // Actions on the selected groups, each one change that undoClaim() takes
    // back: claim them for the current user (nothing without one), give them
    // to a staff member, leave them without a grader.
    Q_INVOKABLE void claimSelected();
    Q_INVOKABLE void assignSelected(const QString& graderId);
    Q_INVOKABLE void releaseSelected();

protected:
    int build(const CourseInfo* course, std::vector<Node>& nodes) const override;
    QString headingFor(int count) const override;
};

} // namespace velmora

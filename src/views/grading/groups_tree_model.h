#pragma once

#include "views/grading/claim_tree_model.h"

namespace velmora {

// The groups panel: one node per group of the course that has members ("name
// (count members)" with the claim label, and "graded by: " as its detail while
// a grader holds the claim), with one child per member id, shown by name or,
// for a member who is no student of the course, by user id.
// Kinds: "group", "member".
class GroupsTreeModel : public ClaimTreeModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit GroupsTreeModel(QObject* parent = nullptr);
    ~GroupsTreeModel() override;

protected:
    int build(const CourseInfo* course, std::vector<Node>& nodes) const override;
    QString headingFor(int count) const override;
};

} // namespace velmora

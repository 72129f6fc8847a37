#pragma once

#include "views/grading/claim_tree_model.h"

namespace velmora {

// The students panel: one node per student enrollment of the course ("name
// (login)" with the claim label), with a "groups: " line when the student is
// in a group and a "graded by: " line while a grader holds the claim.
// Kinds: "student", "groups", "grader".
class StudentsTreeModel : public ClaimTreeModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit StudentsTreeModel(QObject* parent = nullptr);
    ~StudentsTreeModel() override;

protected:
    int build(const CourseInfo* course, std::vector<Node>& nodes) const override;
    QString headingFor(int count) const override;
};

} // namespace velmora

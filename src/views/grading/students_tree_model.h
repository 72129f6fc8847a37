#pragma once

#include "views/components/tree_list_model.h"

namespace velmora {

// The students panel: one node per student enrollment of the course ("name
// (login)" with the claim label), with a "groups: " line when the student is
// in a group and a "graded by: " line while a grader holds the claim.
// Kinds: "student", "groups", "grader".
class StudentsTreeModel : public TreeListModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit StudentsTreeModel(QObject* parent = nullptr);
    ~StudentsTreeModel() override;

    // Claims the student for the current user (moving another grader's claim).
    Q_INVOKABLE void claim(const QString& studentId);
    // Leaves an entry without a grader.
    Q_INVOKABLE void release(const QString& studentId);
    // Actions on the selected students, each one change that undoClaim() takes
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

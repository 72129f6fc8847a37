#pragma once

#include "views/components/tree_list_model.h"

namespace velmora {

// The assignments panel: the course's assignment groups (keyed by name), each
// with its assignments (keyed by id) titled by name, with the label of the
// assignment's grading mode as subtitle when the configuration has an entry,
// and as badge the work of it waiting for a grade ("12 to grade").
// Kinds: "group", "assignment"; an assignment row's targetId is its id.
class AssignmentsTreeModel : public TreeListModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit AssignmentsTreeModel(QObject* parent = nullptr);
    ~AssignmentsTreeModel() override;

    // The subtitle of an assignment: empty without a configuration entry,
    // else the mode's label, for `single` followed by " (grader name)" or
    // " (unassigned)"; for a moderated assignment followed by " · Moderated"
    // (or "Moderated" alone).
    static QString subtitleFor(const CourseInfo& course, const std::string& assignmentId);
    // "N to grade" for work waiting, empty for none.
    static QString badgeFor(std::size_t waiting);
    // "Moderated": the mark of an assignment under moderated grading.
    static QString moderatedLabel();
    // The subtitle of an assignment whose mode only a newer version knows.
    static QString newerModeLabel();

protected:
    int build(const CourseInfo* course, std::vector<Node>& nodes) const override;
    QString headingFor(int count) const override;
};

} // namespace velmora

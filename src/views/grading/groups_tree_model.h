#pragma once

#include "course/course_info.h"
#include "views/grading/claim_tree_model.h"

#include <QVariantList>

namespace velmora {

// The groups panel: one node per group of the shown group set that has
// members ("name (count members)" with the claim label, and "graded by: " as
// its detail while a grader holds the claim), with one child per member id,
// shown by name or, for a member who is no student of the course, by user id.
// One set shows at a time, so that selecting all shown, the actions on the
// selection and a split concern the groups of one set.
// Kinds: "group", "member".
class GroupsTreeModel : public ClaimTreeModel {
    Q_OBJECT
    QML_ELEMENT
    // The id of the set shown: the one chosen while the course has it, else
    // the course's first ("" for groups in no set).
    Q_PROPERTY(QString groupSet READ groupSet WRITE setGroupSet NOTIFY groupSetsChanged)
    // The course's sets in course order: [{id, name, groups}].
    Q_PROPERTY(QVariantList groupSets READ groupSets NOTIFY groupSetsChanged)
public:
    explicit GroupsTreeModel(QObject* parent = nullptr);
    ~GroupsTreeModel() override;

    QString groupSet() const { return m_shownSet; }
    void setGroupSet(const QString& id);
    QVariantList groupSets() const { return m_setList; }

Q_SIGNALS:
    void groupSetsChanged();

protected:
    int build(const CourseInfo* course, std::vector<Node>& nodes) const override;
    QString headingFor(int count) const override;
    void built(const CourseInfo* course) override;

private:
    // The set of `sets` to show: the chosen one if among them, else the first.
    QString shownOf(const std::vector<CourseInfo::GroupSet>& sets) const;

    // The set the user picked, if any.
    std::optional<QString> m_chosenSet;
    QString m_shownSet;
    QVariantList m_setList;
};

} // namespace velmora

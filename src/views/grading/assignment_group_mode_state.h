#pragma once

#include "grading/assignment_grading.h"
#include "views/components/view_model.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class CourseInfo;

// Behind "Set mode for all…" of an assignment group: one grading mode (for
// the single-grader mode with its grader) for every assignment of the group
// in one change and one upload, which undo() takes back in one change.
// Assignments whose mode only a newer version knows keep it.
class AssignmentGroupModeState : public QObject, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY changed)
    // The assignment group, by name (the key of its row in the panel).
    Q_PROPERTY(QString groupName READ groupName WRITE setGroupName NOTIFY changed)
    // The five option labels in Grading order, as the assignment page has them.
    Q_PROPERTY(QStringList optionLabels READ optionLabels CONSTANT)
    // The single grader's entries: first none ("Unassigned"), then the staff
    // in course order.
    Q_PROPERTY(QStringList graderLabels READ graderLabels NOTIFY changed)
    // How many assignments of the group the change sets.
    Q_PROPERTY(int count READ count NOTIFY changed)
    // "2 assignments set by a newer version are left as they are."; empty
    // when there are none.
    Q_PROPERTY(QString leftAloneText READ leftAloneText NOTIFY changed)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoChanged)
public:
    explicit AssignmentGroupModeState(QObject* parent = nullptr);
    ~AssignmentGroupModeState() override;

    QString courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    QString groupName() const { return m_groupName; }
    void setGroupName(const QString& groupName);

    static QStringList optionLabels();
    QStringList graderLabels() const;
    int count() const;
    QString leftAloneText() const;
    bool canUndo() const { return !m_undo.empty(); }

    // Sets the mode of option (a Grading by index) on the group's
    // assignments, with the grader of `graderEntry` for the single-grader
    // mode (none for the first entry). Gives the snack bar's text
    // ("Homework: 6 assignments set to Autograded"), empty when nothing
    // changed.
    Q_INVOKABLE QString apply(int option, int graderEntry);
    // Puts back what the last apply() replaced, where it still holds.
    Q_INVOKABLE void undo();

Q_SIGNALS:
    void changed();
    void undoChanged();

private:
    std::shared_ptr<CourseInfo> course() const;
    // The group's assignment ids, and of them those only a newer version
    // knows the mode of.
    std::vector<std::string> assignmentIds(const CourseInfo& course) const;
    int leftAlone() const;

    QString m_courseId;
    QString m_groupName;
    // What the last apply() replaced, and what it set.
    std::vector<AssignmentGrading> m_undo;
    std::vector<AssignmentGrading> m_made;
};

} // namespace velmora

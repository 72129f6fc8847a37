#pragma once

#include "sync/config_sync.h"
#include "views/components/view_model.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace velmora {


// Behind the Split dialog of the students and groups panels: the staff who
// may take part, a preview of what each would hold, and applying the split
// as one change (one upload) that can be undone.
class SplitState : public QObject, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY courseChanged)
    // Splits the groups panel's groups (each whole to one grader) instead of students.
    Q_PROPERTY(bool groups READ groups WRITE setGroups NOTIFY courseChanged)
    // The group set whose groups a group split divides (the one the groups
    // panel shows); the other sets' groups keep their graders.
    Q_PROPERTY(QString groupSet READ groupSet WRITE setGroupSet NOTIFY courseChanged)
    // The teachers and TAs, in staff order: [{id, name}].
    Q_PROPERTY(QVariantList staff READ staff NOTIFY courseChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoChanged)
public:
    explicit SplitState(QObject* parent = nullptr);
    ~SplitState() override;

    QString courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    bool groups() const { return m_groups; }
    void setGroups(bool groups);
    QString groupSet() const { return m_groupSet; }
    void setGroupSet(const QString& groupSet);
    QVariantList staff() const;
    bool canUndo() const { return !m_undo.empty(); }

    // What each staff member would hold: [{name, entries, ungradedInSplit,
    // added, ungraded}], in staff order, for the weights given in staff order
    // (0: not taking part). `ungradedInSplit` is the work that follows the
    // claims the split divides (of assignments graded per student, or per
    // group); `ungraded` the member's whole queue now, the staff panel's
    // figure. A refused split gives one row {error}.
    Q_INVOKABLE QVariantList preview(const QVariantList& weights, bool onlyUnclaimed) const;
    // Applies the split; the snack bar's text ("Divided 120 students among 4
    // staff"), empty when nothing changed.
    Q_INVOKABLE QString apply(const QVariantList& weights, bool onlyUnclaimed);
    // Puts back the claims the last apply() replaced.
    Q_INVOKABLE void undo();

Q_SIGNALS:
    void courseChanged();
    void undoChanged();

private:
    struct Split;
    Split divide(const QVariantList& weights, bool onlyUnclaimed) const;

    QString m_courseId;
    bool m_groups = false;
    QString m_groupSet;
    std::vector<ConfigSync::Claim> m_undo;
    // The claims the split made, beside what they replaced.
    std::vector<ConfigSync::Claim> m_made;
};

} // namespace velmora

#pragma once

#include "sync/config_sync.h"
#include "views/components/view_model.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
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
    // Whether students can be split by section: more than one section holds
    // students (a section of staff only, as Canvas's default often is, does
    // not count). Never for groups.
    Q_PROPERTY(bool bySectionPossible READ bySectionPossible NOTIFY courseChanged)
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
    bool bySectionPossible() const;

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
    // Puts back the claims the last apply() or applyBySection() replaced.
    Q_INVOKABLE void undo();

    // The split by section (see SectionSplit), for the same weights: staff at
    // 0 take no part. `choices` maps a section's id to the grader chosen for
    // it, "" for nobody; a section not in it takes its default.
    // The sections holding students: [{id, name, students, defaultGraderId}]
    // ("" where nobody is the default).
    Q_INVOKABLE QVariantList sections(const QVariantList& weights) const;
    // {graders: [{id, name, entries, ungraded}] for the staff taking part, in
    // staff order, with the students each would hold and their ungraded
    // submissions that follow the claims; note: who of the students in
    // several sections goes where, empty when none is}.
    Q_INVOKABLE QVariantMap sectionPreview(const QVariantList& weights,
                                           const QVariantMap& choices, bool onlyUnclaimed) const;
    // Applies it as one change; the snack bar's text, empty when nothing changed.
    Q_INVOKABLE QString applyBySection(const QVariantList& weights, const QVariantMap& choices,
                                       bool onlyUnclaimed);

Q_SIGNALS:
    void courseChanged();
    void undoChanged();

private:
    struct Split;
    Split divide(const QVariantList& weights, bool onlyUnclaimed) const;
    // Makes the claims one change, remembered for undo(); false when nothing changed.
    bool give(std::vector<ConfigSync::Claim> claims, bool onlyUnclaimed);

    QString m_courseId;
    bool m_groups = false;
    QString m_groupSet;
    std::vector<ConfigSync::Claim> m_undo;
    // The claims the split made, beside what they replaced.
    std::vector<ConfigSync::Claim> m_made;
};

} // namespace velmora

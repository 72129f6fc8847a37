#pragma once

#include "sync/config_sync.h"
#include "views/components/view_model.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace velmora {

// Beside the course page's "nobody's work" notice: the sections whose
// unclaimed students have work that goes to nobody (see SectionNewcomers),
// and giving a section's students to its grader as one change (one upload)
// that can be undone.
class NewcomersState : public QObject, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY courseChanged)
    // [{sectionId, text ("Lab B: 3 students unclaimed"), grader (a name;
    // empty when the section has no grader)}], in the section list's order.
    // Told only when they change, so that the lines' buttons stay put.
    Q_PROPERTY(QVariantList lines READ lines NOTIFY linesChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoChanged)
public:
    explicit NewcomersState(QObject* parent = nullptr);
    ~NewcomersState() override;

    QString courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    QVariantList lines() const { return m_lines; }
    bool canUndo() const { return !m_undo.empty(); }

    // Claims the section's unclaimed students for its grader; the snack
    // bar's text ("Gave 3 students of Lab B to Thea Wagner"), empty when
    // nothing changed.
    Q_INVOKABLE QString giveTo(const QString& sectionId);
    // Puts back the claims the last giveTo() replaced.
    Q_INVOKABLE void undo();

Q_SIGNALS:
    void courseChanged();
    void linesChanged();
    void undoChanged();

private:
    // Works the lines out anew from the course.
    void update();

    QString m_courseId;
    QVariantList m_lines;
    std::vector<ConfigSync::Claim> m_undo;
    // The claims made, beside what they replaced.
    std::vector<ConfigSync::Claim> m_made;
};

} // namespace velmora

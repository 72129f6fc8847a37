#pragma once

#include "sync/config_sync.h"
#include "views/components/view_model.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class CourseInfo;

// Behind the staff panel's "Move work…" dialog: hands some of one grader's
// students (or groups) to another staff member, or gives up all the
// grader's work for a grader who leaves. Either is one change (one upload)
// that undo() takes back in one change.
//
// Which entries move: the ones the user picks among the grader's students
// (or groups). Setting `count` picks the last `count` of them by name, then
// by id: the same choice every time for the same claims, and easy to tell in
// the panels; how much ungraded work each entry carries changes by the hour
// and does not decide. Picking entries one by one sets `count` to how many
// are picked.
class RebalanceState : public QObject, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY changed)
    // The staff member whose work moves.
    Q_PROPERTY(QString graderId READ graderId WRITE setGraderId NOTIFY changed)
    // Moves groups instead of students.
    Q_PROPERTY(bool groups READ groups WRITE setGroups NOTIFY changed)
    // How many entries move, and to whom.
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY changed)
    // The grader's students (or groups) in name order: [{id, name}].
    Q_PROPERTY(QVariantList choices READ choices NOTIFY choicesChanged)
    // The ids of the entries that move, in name order.
    Q_PROPERTY(QStringList picked READ picked NOTIFY changed)
    Q_PROPERTY(QString targetId READ targetId WRITE setTargetId NOTIFY changed)

    Q_PROPERTY(QString graderName READ graderName NOTIFY changed)
    // The grader's students (or groups): the most that can move.
    Q_PROPERTY(int held READ held NOTIFY changed)
    // The other teachers and TAs, in staff order: [{id, name}].
    Q_PROPERTY(QVariantList targets READ targets NOTIFY changed)
    // "Pedro Silva: 40 → 30 students; Anja Zhang: 10 → 20"; empty while
    // nothing would move.
    Q_PROPERTY(QString preview READ preview NOTIFY changed)
    // What releaseAll() gives up: "40 students, 3 groups and 2 assignments";
    // empty when the grader holds nothing.
    Q_PROPERTY(QString releaseSummary READ releaseSummary NOTIFY changed)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoChanged)
public:
    explicit RebalanceState(QObject* parent = nullptr);
    ~RebalanceState() override;

    QString courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    QString graderId() const { return m_graderId; }
    void setGraderId(const QString& graderId);
    bool groups() const { return m_groups; }
    void setGroups(bool groups);
    int count() const;
    void setCount(int count);
    QVariantList choices() const;
    QStringList picked() const;
    // Picks the entry, or leaves it out; an id the grader does not hold
    // changes nothing.
    Q_INVOKABLE void pick(const QString& id, bool moves);
    QString targetId() const { return m_targetId; }
    void setTargetId(const QString& targetId);

    QString graderName() const;
    int held() const;
    QVariantList targets() const;
    QString preview() const;
    QString releaseSummary() const;
    bool canUndo() const { return !m_undo.empty(); }

    // Moves the entries; the snack bar's text ("Moved 10 students from Pedro
    // Silva to Anja Zhang"), empty when nothing changed.
    Q_INVOKABLE QString move();
    // Releases every student and group the grader holds and every
    // single-grader assignment given to them; the snack bar's text
    // ("Released 40 students and 2 assignments of Pedro Silva"), empty when
    // nothing changed.
    Q_INVOKABLE QString releaseAll();
    // Puts back what the last move() or releaseAll() replaced.
    Q_INVOKABLE void undo();

Q_SIGNALS:
    void changed();
    void choicesChanged();
    void undoChanged();

private:
    // One entry the last change replaced: what it was and what it held.
    struct Replaced {
        enum Kind { student, group, assignment } kind;
        std::string id;
        std::optional<std::string> graderId;
    };
    std::shared_ptr<CourseInfo> course() const;
    // The ids of the grader's entries, in the order that decides which move.
    std::vector<std::string> heldIds(const CourseInfo& course, const std::string& graderId) const;
    // The ids that move: the picks the grader still holds, or the last
    // `count` by name while nothing was picked one by one.
    std::vector<std::string> movingIds(const CourseInfo& course) const;
    // Whether some entries can go to the target, and the target is another
    // staff member.
    bool canMove(const CourseInfo& course) const;

    QString m_courseId;
    QString m_graderId;
    bool m_groups = false;
    int m_count = 0;
    // The entries picked one by one; unset while `m_count` decides.
    std::optional<std::vector<std::string>> m_picked;
    QString m_targetId;
    std::vector<Replaced> m_undo;
};

} // namespace velmora

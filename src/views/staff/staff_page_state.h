#pragma once

#include "canvas/records/submission.h"
#include "course/grade_by_rule.h"
#include "views/staff/staff_member.h"
#include "views/components/view_model.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>
#include <vector>

namespace velmora {

class CourseInfo;

// A grader's queue page: the rows are the member's ungraded submissions,
// oldest first, each opened in SpeedGrader on request; beside them the items
// the member has claimed in the configuration handed over with the member.
// The queue follows every change of the application state; the claims stay
// those of the configuration handed over.
class StaffPageState : public QAbstractListModel, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY pageChanged)
    // A StaffMember, as StaffListModel::memberAt gives it.
    Q_PROPERTY(QVariant member READ member WRITE setMember NOTIFY pageChanged)
    // The member's name.
    Q_PROPERTY(QString title READ title NOTIFY pageChanged)
    // The member's user id; empty without a member.
    Q_PROPERTY(QString graderId READ graderId NOTIFY pageChanged)
    // "N ungraded": the queue's length, next to its heading.
    Q_PROPERTY(QString totalText READ totalText NOTIFY totalChanged)
    // Row texts of the claimed items; all empty while no configuration was
    // handed over.
    Q_PROPERTY(QStringList claimedAssignments READ claimedAssignments NOTIFY claimsChanged)
    Q_PROPERTY(QStringList claimedStudents READ claimedStudents NOTIFY claimsChanged)
    Q_PROPERTY(QStringList claimedGroups READ claimedGroups NOTIFY claimsChanged)
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        AssignmentNameRole,
        // "2024-03-01 17:45:12.000Z"
        SubmittedAtRole,
        // How long ago, in words: "3 days ago".
        AgeRole,
        AssignmentIdRole,
        // Empty for work whose student is hidden.
        StudentIdRole,
        // The short id of such work; empty for other work.
        AnonymousIdRole,
        // "grade by Fri 12 Jan", "overdue by 3 days", or empty: the
        // assignment's grade-by date in the course's days.
        GradeByRole,
        // The date has passed: the text shows in the theme's error colour.
        OverdueRole,
    };

    explicit StaffPageState(QObject* parent = nullptr);
    ~StaffPageState() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    QVariant member() const { return QVariant::fromValue(m_member); }
    QString graderId() const {
        return m_member.user ? QString::fromStdString(m_member.user->id) : QString();
    }
    void setMember(const QVariant& member);
    void setMember(const StaffMember& member);
    QString title() const;
    QString totalText() const;
    // "just now", "5 minutes ago", "1 hour ago", "yesterday", "3 days ago".
    static QString ageInWords(std::int64_t submittedMicros, std::int64_t nowMicros);
    QStringList claimedAssignments() const { return m_claimedAssignments; }
    QStringList claimedStudents() const { return m_claimedStudents; }
    QStringList claimedGroups() const { return m_claimedGroups; }

    // https://HOST/courses/COURSE/gradebook/speed_grader?assignment_id=A&student_id=S;
    // HOST may carry a port.
    static QUrl speedGraderUrl(const QString& host, const QString& courseId,
                               const QString& assignmentId, const QString& studentId);
    // The same with anonymous_id=S in place of student_id: how SpeedGrader
    // is asked for work whose student it hides.
    static QUrl anonymousSpeedGraderUrl(const QString& host, const QString& courseId,
                                        const QString& assignmentId, const QString& anonymousId);
    // Where SpeedGrader shows the submission (a group entry's: the oldest
    // member's); empty for hidden work without an anonymous id, which
    // SpeedGrader could not place.
    static QUrl speedGraderUrlFor(const QString& host, const QString& courseId,
                                  const CourseInfo* course, const Submission& submission);
    // Whose work a queue row or nobody's work shows: "Anonymous student
    // (abcde)" while the assignment hides its students, the group's name for
    // a group graded as one, else the student's name and login.
    static QString whoseWork(const CourseInfo* course, const Submission& submission);
    // Whether the assignment of the submission hides its students.
    static bool hidesStudent(const CourseInfo* course, const Submission& submission);
    // Opens the row's submission in SpeedGrader in the system browser; the
    // outcome is not checked.
    Q_INVOKABLE void openInSpeedGrader(int row) const;

Q_SIGNALS:
    void totalChanged();
    void pageChanged();
    void claimsChanged();

private:
    struct Row {
        SubmissionPtr submission;
        QString title;
        QString assignmentName;
        QString submittedAt;
        bool hidden = false; // the assignment hides the student
        std::optional<std::chrono::year_month_day> gradeBy;
    };

    std::vector<Row> buildRows() const;
    void sync();
    void syncClaims();

    QString m_courseId;
    StaffMember m_member;
    std::vector<Row> m_rows;
    GradeByRule m_rule;
    QStringList m_claimedAssignments;
    QStringList m_claimedStudents;
    QStringList m_claimedGroups;
};

} // namespace velmora

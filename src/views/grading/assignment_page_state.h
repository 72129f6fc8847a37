#pragma once

#include "json/date_time.h"
#include "views/components/view_model.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ServerInfoNotifier;

// The assignment grading page: the marked option (`_grading`, taken from the
// course's configuration on every rebuild), the grader entries (first
// "Unassigned", then the staff in course order) and the grader picked during
// this visit (`_graderId`). Every control writes a whole new AssignmentGrading
// through ServerInfoNotifier::setGrading.
class AssignmentPageState : public QObject, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY courseChanged)
    Q_PROPERTY(QString assignmentId READ assignmentId WRITE setAssignmentId NOTIFY courseChanged)
    // The five option labels in Grading order.
    Q_PROPERTY(QStringList optionLabels READ optionLabels CONSTANT)
    // The marked option: a Grading by index.
    Q_PROPERTY(int grading READ gradingIndex NOTIFY changed)
    Q_PROPERTY(QStringList graderLabels READ graderLabels NOTIFY changed)
    // The entry of the configured single grader among graderLabels, or -1.
    Q_PROPERTY(int graderIndex READ graderIndex NOTIFY changed)
    // The drop-down's text: the configured grader's label, or the entry the
    // user picked last; "Unassigned" before either.
    Q_PROPERTY(QString graderText READ graderText NOTIFY changed)
    // Set while the marked option is the group mode and the assignment has no
    // group set in Canvas: no claim can give its work a grader then.
    Q_PROPERTY(QString groupSetNote READ groupSetNote NOTIFY changed)
    // "Moderated" for an assignment under moderated grading, else empty.
    Q_PROPERTY(QString moderationText READ moderationText NOTIFY changed)
    // "Set by a newer version" while the mode is one this version does not
    // know (no option is marked then), else empty.
    Q_PROPERTY(QString newerModeText READ newerModeText NOTIFY changed)
    // "Due " and the due date in the user's locale, or "No due date".
    Q_PROPERTY(QString dueText READ dueText NOTIFY changed)
    // The work waiting for a grade, as the assignments panel counts it
    // ("12 to grade"), or "Nothing to grade".
    Q_PROPERTY(QString toGradeText READ toGradeText NOTIFY changed)
    // The grade-by date as the field shows it ("2027-01-12"), empty for none.
    Q_PROPERTY(QString gradeByDate READ gradeByDate NOTIFY changed)
    // "grade by Fri 12 Jan" or "overdue by 3 days" in the course's days;
    // empty without a date.
    Q_PROPERTY(QString gradeByText READ gradeByText NOTIFY changed)
    Q_PROPERTY(bool overdue READ overdue NOTIFY changed)
    // The course's days from the due date to the default grade-by date,
    // chosen once per course and kept on this computer.
    Q_PROPERTY(int gradeByDays READ gradeByDays WRITE setGradeByDays NOTIFY changed)
    // Set while the assignment has a due date to count from.
    Q_PROPERTY(bool hasDueDate READ hasDueDate NOTIFY changed)
public:
    explicit AssignmentPageState(QObject* parent = nullptr);
    ~AssignmentPageState() override;

    QString courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    QString assignmentId() const { return m_assignmentId; }
    void setAssignmentId(const QString& assignmentId);

    static QStringList optionLabels();
    // The drop-down's entry for no grader.
    static QString noGraderLabel();
    int gradingIndex() const { return m_grading; }
    QStringList graderLabels() const { return m_graderLabels; }
    int graderIndex() const { return m_graderIndex; }
    QString graderText() const { return m_graderText; }
    QString groupSetNote() const;
    QString moderationText() const { return m_moderationText; }
    QString newerModeText() const { return m_newerModeText; }
    QString dueText() const { return m_dueText; }
    QString toGradeText() const { return m_toGradeText; }
    QString gradeByDate() const { return m_gradeByDate; }
    QString gradeByText() const { return m_gradeByText; }
    bool overdue() const { return m_overdue; }
    int gradeByDays() const { return m_gradeByDays; }
    void setGradeByDays(int days);
    bool hasDueDate() const { return m_dueAtMicros.has_value(); }
    // The page's due line for a due date, local time in the user's locale.
    static QString dueTextFor(const std::optional<DateTime>& dueAt);
    // `_graderId`: the grader picked last during this visit; null for none.
    const std::optional<std::string>& pickedGraderId() const { return m_pickedGraderId; }

    // A radio button: marks the option and stores it; the single-grader
    // option takes the grader picked during this visit. An option already
    // marked does nothing.
    Q_INVOKABLE void chooseGrading(int option);
    // An entry of the drop-down: stores the single-grader mode with that
    // entry's staff member (none for the first entry).
    Q_INVOKABLE void pickGrader(int entry);
    // Stores the date typed ("2027-01-12"); false, storing nothing, for
    // text that is not such a date.
    Q_INVOKABLE bool setGradeBy(const QString& date);
    Q_INVOKABLE void clearGradeBy();
    // Stores the due date plus the course's days, the due date's day taken
    // in the course's time zone; nothing without a due date.
    Q_INVOKABLE void useDefaultGradeBy();

    // Reads the configuration and the staff anew.
    void sync();

Q_SIGNALS:
    void courseChanged();
    void changed();

private:
    QString m_courseId;
    QString m_assignmentId;
    int m_grading = 0;
    QStringList m_graderLabels;
    // The user id of each entry after the first.
    std::vector<std::string> m_graderIds;
    int m_graderIndex = -1;
    int m_lastInitialIndex = -1;
    QString m_graderText;
    QString m_moderationText;
    QString m_newerModeText;
    QString m_dueText;
    QString m_toGradeText;
    QString m_gradeByDate;
    QString m_gradeByText;
    bool m_overdue = false;
    int m_gradeByDays = 14;
    std::optional<std::int64_t> m_dueAtMicros;
    std::optional<std::string> m_pickedGraderId;
    // The assignment is known and is individual work.
    bool m_withoutGroupSet = false;
};

} // namespace velmora

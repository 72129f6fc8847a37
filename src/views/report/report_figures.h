#pragma once

#include "views/report/report_writer.h"
#include "course/grade_by_rule.h"

#include <QList>
#include <QLocale>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace velmora {

class CourseInfo;

// What the grader report says about a course: per staff member, in the
// course's order, their claims and queue as the staff panel and the queue
// page count them; then the course summary. Ages are in the queue page's
// words, as of the given time, each followed by its date in `locale`.
struct ReportFigures {
    // The member's name over "Students claimed: N · Groups claimed: N ·
    // Single-grader assignments: N" and "Ungraded in queue: N · Oldest: AGE (DATE)";
    // with work past its grade-by date (in the days of `rule`), "Overdue: N"
    // and a line for each, longest overdue first: "overdue by 3 days: WHOSE ·
    // ASSIGNMENT".
    QList<ReportWriter::Entry> staff;
    // The same members' queues as bars, in the same order: overdue work (by
    // `rule`), then the rest by age.
    QList<ReportWriter::Bar> chart;
    // "Course Summary" over the ungraded submissions, then the parts they
    // add up to (going to nobody, in staff queues, autograded), and the
    // oldest one's age; nothing while the course has no data or no staff.
    std::optional<ReportWriter::Entry> summary;

    // Nothing at all for a null course. QLocale() is the user's locale unless
    // QLocale::setDefault() chose another.
    static ReportFigures of(const CourseInfo* course, std::int64_t nowMicros,
                            const QLocale& locale = QLocale(),
                            const GradeByRule& rule = GradeByRule());

    // The staff entries, then the summary.
    QList<ReportWriter::Entry> entries() const;

    bool operator==(const ReportFigures&) const = default;
};

} // namespace velmora

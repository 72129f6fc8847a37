#include "views/components/grade_by_text.h"

#include <QDate>
#include <QLocale>

namespace velmora {

QString GradeByText::shortDate(std::chrono::year_month_day date) {
    const QDate day(int(date.year()), int(unsigned(date.month())), int(unsigned(date.day())));
    return QLocale().toString(day, QStringLiteral("ddd d MMM"));
}

QString GradeByText::forStanding(const GradeByRule::Standing& standing) {
    if (!standing.gradeBy)
        return {};
    if (!standing.overdue())
        return QStringLiteral("grade by ") + shortDate(*standing.gradeBy);
    return overdueBy(standing.daysOverdue);
}

QString GradeByText::overdueBy(int days) {
    return days == 1 ? QStringLiteral("overdue by 1 day")
                     : QStringLiteral("overdue by %1 days").arg(days);
}

} // namespace velmora

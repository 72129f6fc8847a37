#pragma once

#include "course/grade_by_rule.h"

#include <QString>
#include <chrono>

namespace velmora {

// How screens and the report name a grade-by date and work past it.
class GradeByText {
public:
    // "Fri 12 Jan".
    static QString shortDate(std::chrono::year_month_day date);
    // "grade by Fri 12 Jan" until the date has passed, then "overdue by 3
    // days" ("1 day"); empty without a date.
    static QString forStanding(const GradeByRule::Standing& standing);
    // "overdue by 3 days", "overdue by 1 day".
    static QString overdueBy(int days);
};

} // namespace velmora

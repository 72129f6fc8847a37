/*
 * Turns instants in UTC microseconds into calendar days of one time zone and weighs those days
 * against grade-by dates. Single standings and the count over a work list both go through day(),
 * so the hour never matters, only the date in that zone. For a list, today is worked out once and
 * each submission's assignment is looked up in the config.
 */
#include "course/grade_by_rule.h"

#include <QDateTime>

namespace velmora {

GradeByRule::GradeByRule(const std::string& timeZone) {
    if (!timeZone.empty())
        m_zone = QTimeZone(QByteArray::fromStdString(timeZone));
    // A default-constructed QTimeZone is invalid, so an empty name ends here as well.
    if (!m_zone.isValid())
        m_zone = QTimeZone::systemTimeZone();
}

GradeByRule::Standing GradeByRule::standing(const AssignmentGrading* entry,
                                            std::int64_t nowUtcMicros) const {
    return standing(entry ? entry->gradeBy : std::nullopt, nowUtcMicros);
}

GradeByRule::Standing GradeByRule::standing(std::optional<std::chrono::year_month_day> gradeBy,
                                            std::int64_t nowUtcMicros) const {
    Standing result{gradeBy};
    if (!gradeBy)
        return result;
    using std::chrono::sys_days;
    // Grade-by 10 March seen on 12 March gives 2; on 10 March or earlier the result is 0.
    const auto past = (sys_days(day(nowUtcMicros)) - sys_days(*gradeBy)).count();
    result.daysOverdue = past > 0 ? int(past) : 0;
    return result;
}

GradeByRule::Overdue::Overdue(const GradeByRule& rule, const ConfigFile& config,
                              std::int64_t nowUtcMicros)
    : m_config(config)
    , m_today(rule.day(nowUtcMicros)) {}

bool GradeByRule::Overdue::operator()(const std::string& assignmentId) {
    if (!m_lastId || *m_lastId != assignmentId) {
        // Keeps the address, not a copy: the string must outlive the next call, as the ids held by
        // the submissions in overdueCount do.
        m_lastId = &assignmentId;
        const auto entry = m_config.assignments.find(assignmentId);
        m_lastOverdue = entry != m_config.assignments.end() && entry->second.gradeBy &&
                        m_today > std::chrono::sys_days(*entry->second.gradeBy);
    }
    return m_lastOverdue;
}

std::size_t GradeByRule::overdueCount(const SubmissionList& work, const ConfigFile& config,
                                      std::int64_t nowUtcMicros) const {
    Overdue overdue(*this, config, nowUtcMicros);
    std::size_t count = 0;
    for (const SubmissionPtr& submission : work)
        count += overdue(submission->assignmentId);
    return count;
}

// Plain division would round times before 1970 up: -1 microsecond would become 0 ms, whereas (1 +
// 999) / 1000 gives -1 ms.
std::chrono::year_month_day GradeByRule::day(std::int64_t utcMicros) const {
    // Floored to the millisecond, so that a time just before midnight stays on its day.
    const std::int64_t ms = utcMicros >= 0 ? utcMicros / 1000 : -((-utcMicros + 999) / 1000);
    const QDate date = QDateTime::fromMSecsSinceEpoch(ms, m_zone).date();
    return std::chrono::year_month_day{std::chrono::year(date.year()),
                                       std::chrono::month(unsigned(date.month())),
                                       std::chrono::day(unsigned(date.day()))};
}

// Adds whole calendar days, so clock changes don't matter and months carry over: 30 January plus 3
// is 2 February.
std::chrono::year_month_day GradeByRule::dueDatePlus(std::int64_t dueAtUtcMicros, int days) const {
    return std::chrono::year_month_day(std::chrono::sys_days(day(dueAtUtcMicros)) +
                                       std::chrono::days(days));
}

} // namespace velmora

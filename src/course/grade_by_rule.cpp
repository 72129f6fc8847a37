#include "course/grade_by_rule.h"

#include <QDateTime>

namespace velmora {

GradeByRule::GradeByRule(const std::string& timeZone) {
    if (!timeZone.empty())
        m_zone = QTimeZone(QByteArray::fromStdString(timeZone));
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
    const auto past = (sys_days(day(nowUtcMicros)) - sys_days(*gradeBy)).count();
    result.daysOverdue = past > 0 ? int(past) : 0;
    return result;
}

std::size_t GradeByRule::overdueCount(const SubmissionList& work, const ConfigFile& config,
                                      std::int64_t nowUtcMicros) const {
    const std::chrono::sys_days today(day(nowUtcMicros));
    std::size_t count = 0;
    const std::string* lastId = nullptr;
    bool lastOverdue = false;
    for (const SubmissionPtr& submission : work) {
        // Work of one assignment mostly comes together.
        if (!lastId || *lastId != submission->assignmentId) {
            lastId = &submission->assignmentId;
            const auto entry = config.assignments.find(submission->assignmentId);
            lastOverdue = entry != config.assignments.end() && entry->second.gradeBy &&
                          today > std::chrono::sys_days(*entry->second.gradeBy);
        }
        count += lastOverdue;
    }
    return count;
}

std::chrono::year_month_day GradeByRule::day(std::int64_t utcMicros) const {
    // Floored to the millisecond, so that a time just before midnight stays on its day.
    const std::int64_t ms = utcMicros >= 0 ? utcMicros / 1000 : -((-utcMicros + 999) / 1000);
    const QDate date = QDateTime::fromMSecsSinceEpoch(ms, m_zone).date();
    return std::chrono::year_month_day{std::chrono::year(date.year()),
                                       std::chrono::month(unsigned(date.month())),
                                       std::chrono::day(unsigned(date.day()))};
}

std::chrono::year_month_day GradeByRule::dueDatePlus(std::int64_t dueAtUtcMicros, int days) const {
    return std::chrono::year_month_day(std::chrono::sys_days(day(dueAtUtcMicros)) +
                                       std::chrono::days(days));
}

} // namespace velmora

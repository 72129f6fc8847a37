#pragma once

#include "course/course_info.h"
#include "grading/assignment_grading.h"

#include <QTimeZone>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// When an assignment's work is due to be graded, counted in calendar days of
// the course's time zone: work is overdue once the day there is past the
// grade-by date, by as many days as have begun since.
class GradeByRule {
public:
    // `timeZone` is the course's, as Canvas names it; an empty or unknown
    // name counts in the local zone.
    explicit GradeByRule(const std::string& timeZone = {});

    struct Standing {
        std::optional<std::chrono::year_month_day> gradeBy;
        int daysOverdue = 0; // 0 until the day after the date
        bool overdue() const { return daysOverdue > 0; }
    };

    // The standing at `nowUtcMicros` of work under `entry` (none: no date).
    Standing standing(const AssignmentGrading* entry, std::int64_t nowUtcMicros) const;
    Standing standing(std::optional<std::chrono::year_month_day> gradeBy,
                      std::int64_t nowUtcMicros) const;
    // Tells, assignment by assignment, whether work under `config` is
    // overdue at a given time. Work of one assignment mostly comes together
    // in a queue: the last answer is kept for the next look at the same id.
    class Overdue {
    public:
        Overdue(const GradeByRule& rule, const ConfigFile& config, std::int64_t nowUtcMicros);
        bool operator()(const std::string& assignmentId);

    private:
        const ConfigFile& m_config;
        std::chrono::sys_days m_today;
        const std::string* m_lastId = nullptr;
        bool m_lastOverdue = false;
    };
    // How many of `work` are overdue at `nowUtcMicros`, each by its
    // assignment's entry in `config`.
    std::size_t overdueCount(const SubmissionList& work, const ConfigFile& config,
                             std::int64_t nowUtcMicros) const;
    // The calendar day of the course at that time.
    std::chrono::year_month_day day(std::int64_t utcMicros) const;
    // The date `days` after the course's day of the due time.
    std::chrono::year_month_day dueDatePlus(std::int64_t dueAtUtcMicros, int days) const;

    const QTimeZone& zone() const { return m_zone; }

private:
    QTimeZone m_zone;
};

} // namespace velmora

#pragma once

#include "course/course_info.h"
#include "course/submission_history.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <vector>

namespace velmora {

// The work waiting for a grade at the end of each of the last days, for the
// course and for each grader's queue, from Canvas's times: work counts on a
// day when it was handed in by the day's end and not graded by then. A grade
// older than the time handed in is of an earlier attempt and does not count;
// work that waits now has no end. Each piece of work goes to the queue the
// course's modes and claims give it today (CourseInfo::graderOf); work
// graded once per group counts once for its group, as the queues count it.
struct ProgressFigures {
    static constexpr int defaultDays = 28;

    // Oldest first; the last is today.
    std::vector<QDate> days;
    // By day: all the course's waiting work.
    std::vector<int> course;
    // By staff member, by day: that member's queue.
    IdMap<std::vector<int>> byGrader;

    // The days end at midnight in `zone`; `now` falls on the last day.
    static ProgressFigures of(const CourseInfo& info, const SubmissionHistory& history,
                              const QDateTime& now, const QTimeZone& zone,
                              int dayCount = defaultDays);

    // The figures of the grader, or zeros for one without a queue.
    std::vector<int> ofGrader(const std::string& graderId) const;
};

} // namespace velmora

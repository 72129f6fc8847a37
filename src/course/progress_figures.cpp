/*
 * Works out, for each of the last days up to today, how much work was waiting for a grade, for the
 * whole course and for each staff member. Each history entry becomes a half-open range of day
 * indices, from the day it was handed in up to the day it was graded. The ranges are gathered in
 * DayCounts and turned into figures at the end. Day 0 is the oldest, and the last index is today
 * in the given zone.
 */
#include "course/progress_figures.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_map>

namespace velmora {

namespace {

// Counts day by day: work on days [from, to) of a list, plain work by where
// its days begin and end, a group's work as the days any member's waits.
struct DayCounts {
    // One slot more than there are days, so that work still waiting can end at dayCount.
    std::vector<int> steps;
    std::unordered_map<std::string, std::uint32_t> groups;

    explicit DayCounts(int dayCount)
        : steps(std::size_t(dayCount) + 1, 0) {}

    void add(int from, int to, const std::optional<std::string>& groupKey) {
        if (groupKey) {
            // Sets bits from to to - 1: days 1 to 4 give 16 - 2 = 14, bits 1, 2 and 3. Members'
            // ranges are merged, so a day counts once per group.
            groups[*groupKey] |= std::uint32_t((std::uint64_t(1) << to) - (std::uint64_t(1) << from));
            return;
        }
        // With five days, a range from 1 to 3 adds at 1 and takes away at 3; the running sum reads
        // 0, 1, 1, 0, 0.
        ++steps[std::size_t(from)];
        --steps[std::size_t(to)];
    }

    std::vector<int> figures() const {
        std::vector<int> out(steps.size() - 1, 0);
        int running = 0;
        for (std::size_t day = 0; day < out.size(); ++day) {
            running += steps[day];
            out[day] = running;
        }
        for (const auto& [key, days] : groups) {
            // Each round clears the lowest set bit.
            for (std::uint32_t rest = days; rest; rest &= rest - 1)
                ++out[std::size_t(std::countr_zero(rest))];
        }
        return out;
    }
};

} // namespace

ProgressFigures ProgressFigures::of(const CourseInfo& info, const SubmissionHistory& history,
                                    const QDateTime& now, const QTimeZone& zone, int dayCount) {
    // Day masks hold a bit per day.
    dayCount = std::clamp(dayCount, 1, 31);
    ProgressFigures out;
    const QDate today = now.toTimeZone(zone).date();
    // Where each day ends, in microseconds since the epoch.
    std::vector<std::int64_t> ends;
    for (int i = 0; i < dayCount; ++i) {
        const QDate day = today.addDays(i - (dayCount - 1));
        out.days.push_back(day);
        // Taken from the next midnight rather than by adding 24 hours, as a day with a clock
        // change is shorter or longer.
        ends.push_back(QDateTime(day.addDays(1), QTime(0, 0), zone).toMSecsSinceEpoch() * 1000);
    }
    const std::int64_t windowStart =
        QDateTime(out.days.front(), QTime(0, 0), zone).toMSecsSinceEpoch() * 1000;
    // The day a time falls on; dayCount after the last; a time at midnight
    // belongs to the day it begins.
    const auto dayOf = [&ends](std::int64_t micros) {
        // Times before the window give 0, so older work counts from the first day.
        return int(std::upper_bound(ends.begin(), ends.end(), micros) - ends.begin());
    };

    DayCounts course(dayCount);
    std::unordered_map<std::string, DayCounts> graders;
    for (const auto& [id, member] : info.staffById())
        graders.emplace(id, DayCounts(dayCount));

    for (const SubmissionHistory::Entry& entry : history.entries()) {
        const Submission& submission = *entry.submission;
        const std::int64_t handedIn = submission.submittedAt.toEpochMicros();
        int to = dayCount;
        if (!entry.waiting) {
            if (!submission.gradedAt || submission.gradedAt->isBefore(submission.submittedAt))
                continue;
            const std::int64_t graded = submission.gradedAt->toEpochMicros();
            if (graded < windowStart)
                continue;
            // The day of grading itself is not counted.
            to = dayOf(graded);
        }
        const int from = dayOf(handedIn);
        // Drops work graded on the day it was handed in, or handed in after today.
        if (from >= to)
            continue;
        std::optional<std::string> groupKey;
        // Keyed by assignment too, so one group's work on two assignments counts twice.
        if (const std::optional<std::string> group = info.gradedGroupOf(submission))
            groupKey = submission.assignmentId + '\n' + *group;
        course.add(from, to, groupKey);
        std::optional<CourseInfo::NoGrader> why;
        if (const std::optional<std::string> grader = info.graderOf(submission, why)) {
            // Work without a grader among the staff still counts for the course.
            if (const auto queue = graders.find(*grader); queue != graders.end())
                queue->second.add(from, to, groupKey);
        }
    }
    out.course = course.figures();
    for (const auto& [id, counts] : graders)
        out.byGrader.emplace(id, counts.figures());
    return out;
}

// An unknown grader gets a zero for each day, so the list always matches `days` in length.
std::vector<int> ProgressFigures::ofGrader(const std::string& graderId) const {
    const auto found = byGrader.find(graderId);
    return found != byGrader.end() ? found->second : std::vector<int>(days.size(), 0);
}

} // namespace velmora

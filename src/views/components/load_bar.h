#pragma once

#include "views/components/age_level.h"
#include "course/grade_by_rule.h"

#include <QString>
#include <QVariantList>
#include <cstdint>
#include <vector>

namespace velmora {

// A grader's queue as a horizontal bar: how much of its work is past its
// grade-by date, and how many of the other submissions stand at each age
// level, the most urgent first, counted in one pass over the queue. Each
// submission is in one segment. Bars of several graders share one scale, on
// which the longest queue spans the whole width.
struct LoadBar {
    // The submissions of one kind; a kind with none has no segment. Overdue
    // work is of any age; `level` then means nothing.
    struct Segment {
        AgeLevel::Level level = AgeLevel::Green;
        int count = 0;
        bool overdue = false;

        bool operator==(const Segment&) const = default;
    };

    // Overdue, then Red, Amber and Green.
    std::vector<Segment> segments;
    int total = 0;
    AgeLevel::Level oldest = AgeLevel::Green;

    // By age alone: nothing counts as overdue.
    static LoadBar of(const SubmissionList& queue, std::int64_t nowMicros);
    // Work whose assignment has a grade-by date in `config` that is past at
    // `nowMicros` by `rule` counts as overdue.
    static LoadBar of(const SubmissionList& queue, std::int64_t nowMicros, const ConfigFile& config,
                      const GradeByRule& rule);

    // The level of the queue's oldest submission (AgeLevel::forQueue),
    // overdue or not; Green for an empty queue.
    AgeLevel::Level oldestLevel() const { return oldest; }
    // How many of the submissions are overdue.
    int overdue() const;
    // The part of the shared scale's width this bar takes, 0 to 1, when the
    // longest queue shown holds `longest`; 0 when every queue is empty.
    double share(int longest) const;
    // The segments for QML: {"level": AgeLevel::Level, "count": N,
    // "overdue": bool} each.
    QVariantList toVariant() const;
    // What a screen reader says of the bar: "Thea Wagner: 12 submissions,
    // 2 overdue, 3 older than a week, 4 from 4 to 7 days old" (the ages of the
    // work not overdue); "NAME: no submissions".
    QString spoken(const QString& name) const;

    bool operator==(const LoadBar&) const = default;
};

} // namespace velmora

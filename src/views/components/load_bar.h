#pragma once

#include "views/components/age_level.h"

#include <QString>
#include <QVariantList>
#include <cstdint>
#include <vector>

namespace velmora {

// A grader's queue as a horizontal bar: how many of its submissions stand at
// each age level, the oldest level first, counted in one pass over the queue.
// Bars of several graders share one scale, on which the longest queue spans
// the whole width.
struct LoadBar {
    // The submissions of one kind; a level with none has no segment.
    struct Segment {
        AgeLevel::Level level = AgeLevel::Green;
        int count = 0;

        bool operator==(const Segment&) const = default;
    };

    // Red, then Amber, then Green.
    std::vector<Segment> segments;
    int total = 0;

    static LoadBar of(const SubmissionList& queue, std::int64_t nowMicros);

    // The level of the queue's oldest submission (AgeLevel::forQueue);
    // Green for an empty queue.
    AgeLevel::Level oldestLevel() const;
    // The part of the shared scale's width this bar takes, 0 to 1, when the
    // longest queue shown holds `longest`; 0 when every queue is empty.
    double share(int longest) const;
    // The segments for QML: {"level": AgeLevel::Level, "count": N} each.
    QVariantList toVariant() const;
    // What a screen reader says of the bar: "Thea Wagner: 12 submissions,
    // 3 older than a week, 4 from 4 to 7 days old"; "NAME: no submissions".
    QString spoken(const QString& name) const;

    bool operator==(const LoadBar&) const = default;
};

} // namespace velmora

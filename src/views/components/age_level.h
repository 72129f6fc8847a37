#pragma once

#include "course/course_info.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <optional>

namespace velmora {

// How urgent a grader's queue looks, by the age of its oldest submission in
// whole days: 0 to 3 green, 4 to 7 amber, 8 or more red. A submission time
// ahead of the clock counts as green. Screens map the levels to colours.
class AgeLevel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AgeLevel only names the levels")
public:
    enum Level { Green, Amber, Red };
    Q_ENUM(Level)

    static constexpr std::int64_t dayMicros = 86'400'000'000;

    // The level of a queue whose oldest submission is `ageMicros` old.
    static Level forAge(std::int64_t ageMicros);
    // The level of `queue` at `nowMicros` (microseconds since the epoch);
    // Green for an empty queue.
    static Level forQueue(const SubmissionList& queue, std::int64_t nowMicros);
    // When the queue's oldest submission came in (microseconds since the
    // epoch); nothing for an empty queue.
    static std::optional<std::int64_t> oldestOf(const SubmissionList& queue);
};

} // namespace velmora

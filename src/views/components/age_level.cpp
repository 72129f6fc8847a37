#include "views/components/age_level.h"

#include <algorithm>
#include <limits>

namespace velmora {

AgeLevel::Level AgeLevel::forAge(std::int64_t ageMicros) {
    if (ageMicros < 0)
        return Green;
    const std::int64_t days = ageMicros / dayMicros;
    if (days <= 3)
        return Green;
    if (days <= 7)
        return Amber;
    return Red;
}

AgeLevel::Level AgeLevel::forQueue(const SubmissionList& queue, std::int64_t nowMicros) {
    const std::optional<std::int64_t> oldest = oldestOf(queue);
    return oldest ? forAge(nowMicros - *oldest) : Green;
}

std::optional<std::int64_t> AgeLevel::oldestOf(const SubmissionList& queue) {
    if (queue.empty())
        return std::nullopt;
    std::int64_t oldest = std::numeric_limits<std::int64_t>::max();
    for (const SubmissionPtr& submission : queue)
        oldest = std::min(oldest, submission->submittedAt.toEpochMicros());
    return oldest;
}

} // namespace velmora

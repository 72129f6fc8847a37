#include "views/components/load_bar.h"

#include <QVariantMap>
#include <algorithm>
#include <array>

namespace velmora {

namespace {

// Counts the queue by age level, and apart from them the work `isOverdue`
// tells (called with each submission's assignment id, in queue order).
template <typename IsOverdue>
LoadBar count(const SubmissionList& queue, std::int64_t nowMicros, IsOverdue&& isOverdue) {
    std::array<int, 3> counts{};
    int overdue = 0;
    int oldest = AgeLevel::Green;
    for (const SubmissionPtr& submission : queue) {
        const AgeLevel::Level level =
            AgeLevel::forAge(nowMicros - submission->submittedAt.toEpochMicros());
        oldest = std::max(oldest, int(level));
        if (isOverdue(submission->assignmentId))
            ++overdue;
        else
            ++counts[size_t(level)];
    }
    LoadBar bar;
    if (overdue > 0)
        bar.segments.push_back({AgeLevel::Red, overdue, true});
    for (const AgeLevel::Level level : {AgeLevel::Red, AgeLevel::Amber, AgeLevel::Green})
        if (const int n = counts[size_t(level)]; n > 0)
            bar.segments.push_back({level, n});
    bar.total = int(queue.size());
    bar.oldest = AgeLevel::Level(oldest);
    return bar;
}

} // namespace

LoadBar LoadBar::of(const SubmissionList& queue, std::int64_t nowMicros) {
    return count(queue, nowMicros, [](const std::string&) { return false; });
}

LoadBar LoadBar::of(const SubmissionList& queue, std::int64_t nowMicros, const ConfigFile& config,
                    const GradeByRule& rule) {
    return count(queue, nowMicros, GradeByRule::Overdue(rule, config, nowMicros));
}

int LoadBar::overdue() const {
    return !segments.empty() && segments.front().overdue ? segments.front().count : 0;
}

double LoadBar::share(int longest) const {
    return longest > 0 ? double(total) / double(longest) : 0.0;
}

QVariantList LoadBar::toVariant() const {
    QVariantList list;
    list.reserve(qsizetype(segments.size()));
    for (const Segment& segment : segments)
        list.append(QVariantMap{{QStringLiteral("level"), int(segment.level)},
                                {QStringLiteral("count"), segment.count},
                                {QStringLiteral("overdue"), segment.overdue}});
    return list;
}

QString LoadBar::spoken(const QString& name) const {
    if (total == 0)
        return name % QStringLiteral(": no submissions");
    QString text = name % QStringLiteral(": ") % QString::number(total) %
                   (total == 1 ? QStringLiteral(" submission") : QStringLiteral(" submissions"));
    for (const Segment& segment : segments) {
        if (segment.overdue)
            text += QStringLiteral(", %1 overdue").arg(segment.count);
        else if (segment.level == AgeLevel::Red)
            text += QStringLiteral(", %1 older than a week").arg(segment.count);
        else if (segment.level == AgeLevel::Amber)
            text += QStringLiteral(", %1 from 4 to 7 days old").arg(segment.count);
    }
    return text;
}

} // namespace velmora

#include "views/components/load_bar.h"

#include <QVariantMap>
#include <array>

namespace velmora {

LoadBar LoadBar::of(const SubmissionList& queue, std::int64_t nowMicros) {
    std::array<int, 3> counts{};
    for (const SubmissionPtr& submission : queue)
        ++counts[size_t(AgeLevel::forAge(nowMicros - submission->submittedAt.toEpochMicros()))];
    LoadBar bar;
    for (const AgeLevel::Level level : {AgeLevel::Red, AgeLevel::Amber, AgeLevel::Green})
        if (const int count = counts[size_t(level)]; count > 0)
            bar.segments.push_back({level, count});
    bar.total = int(queue.size());
    return bar;
}

AgeLevel::Level LoadBar::oldestLevel() const {
    return segments.empty() ? AgeLevel::Green : segments.front().level;
}

double LoadBar::share(int longest) const {
    return longest > 0 ? double(total) / double(longest) : 0.0;
}

QVariantList LoadBar::toVariant() const {
    QVariantList list;
    list.reserve(qsizetype(segments.size()));
    for (const Segment& segment : segments)
        list.append(QVariantMap{{QStringLiteral("level"), int(segment.level)},
                                {QStringLiteral("count"), segment.count}});
    return list;
}

QString LoadBar::spoken(const QString& name) const {
    if (total == 0)
        return name % QStringLiteral(": no submissions");
    QString text = name % QStringLiteral(": ") % QString::number(total) %
                   (total == 1 ? QStringLiteral(" submission") : QStringLiteral(" submissions"));
    for (const Segment& segment : segments) {
        if (segment.level == AgeLevel::Red)
            text += QStringLiteral(", %1 older than a week").arg(segment.count);
        else if (segment.level == AgeLevel::Amber)
            text += QStringLiteral(", %1 from 4 to 7 days old").arg(segment.count);
    }
    return text;
}

} // namespace velmora

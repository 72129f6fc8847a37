#include "views/report/report_writer.h"

#include "support/local_errors.h"

#include <QBuffer>
#include <QColor>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>

namespace velmora {

namespace {

constexpr qreal marginMm = 20;
constexpr qreal headingPoints = 16;
constexpr qreal namePoints = 12;
constexpr qreal detailPoints = 10;
constexpr qreal detailIndentMm = 6;

// The chart's colours on paper: the light theme's age colours, and its
// surface variant for the track the bars lie on.
QColor paperColor(AgeLevel::Level level) {
    switch (level) {
    case AgeLevel::Red:
        return QColor(0xba, 0x1a, 0x1a);
    case AgeLevel::Amber:
        return QColor(0xa1, 0x5c, 0x00);
    case AgeLevel::Green:
        break;
    }
    return QColor(0x2e, 0x7d, 0x32);
}
const QColor paperTrack(0xe7, 0xe0, 0xeb);
// Overdue work: the light theme's error red, hatched with its dark red
// (the colour of text on the error container).
const QColor paperOverdue(0xba, 0x1a, 0x1a);
const QColor paperHatch(0x41, 0x00, 0x02);

// A segment of a bar, or a legend's swatch: overdue work hatched with
// diagonal lines `spacing` apart, the rest in its level's colour.
void fillSegment(QPainter& painter, const QRectF& rect, const LoadBar::Segment& segment,
                 qreal spacing) {
    if (!segment.overdue) {
        painter.fillRect(rect, paperColor(segment.level));
        return;
    }
    painter.fillRect(rect, paperOverdue);
    painter.save();
    painter.setClipRect(rect);
    painter.setPen(QPen(paperHatch, spacing * 0.4));
    for (qreal x = rect.left() - rect.height(); x < rect.right(); x += spacing)
        painter.drawLine(QPointF(x, rect.bottom()), QPointF(x + rect.height(), rect.top()));
    painter.restore();
}

// Roboto, and Symbola for emoji: the colour emoji font the screen takes
// holds bitmaps, which the PDF cannot carry (they would come out empty),
// where Symbola's outlines are embedded like Roboto's.
QFont reportFont(qreal points) {
    QFont font;
    font.setFamilies({QStringLiteral("Roboto"), QStringLiteral("Symbola")});
    font.setPointSizeF(points);
    return font;
}

} // namespace

QString ReportWriter::chartTitle() {
    return QStringLiteral("Queues by age");
}

QString ReportWriter::levelName(AgeLevel::Level level) {
    switch (level) {
    case AgeLevel::Red:
        return QStringLiteral("Older than a week");
    case AgeLevel::Amber:
        return QStringLiteral("4 to 7 days old");
    case AgeLevel::Green:
        break;
    }
    return QStringLiteral("Up to 3 days old");
}

QString ReportWriter::overdueName() {
    return QStringLiteral("Overdue");
}

bool ReportWriter::anyOverdue(const QList<Bar>& chart) {
    return std::any_of(chart.begin(), chart.end(),
                       [](const Bar& bar) { return bar.load.overdue() > 0; });
}

QByteArray ReportWriter::renderPdf(const QString& heading, const QList<Entry>& entries,
                                   const QList<Bar>& chart) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Velmora"));
        writer.setTitle(heading);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(marginMm, marginMm, marginMm, marginMm),
                                         QPageLayout::Millimeter));
        QPainter painter;
        if (!painter.begin(&writer))
            throw StorageError(QStringLiteral("cannot draw the PDF document"));

        // The painter's origin is the top left corner inside the margins.
        const QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
        const qreal width = page.width();
        const qreal height = page.height();
        const qreal indent = detailIndentMm / 25.4 * writer.resolution();
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        qreal y = 0;

        // The height of a block of text `left` from the margin.
        auto measure = [&](const QString& text, const QFont& font, qreal left) {
            const QFontMetricsF metrics(font, &writer);
            const QRectF bounds =
                metrics.boundingRect(QRectF(0, 0, width - left, height), flags, text);
            return std::max(bounds.height(), metrics.lineSpacing());
        };
        // Starts a new page unless a block of `blockHeight` fits in what is
        // left of this one, or this one is still empty.
        auto makeRoom = [&](qreal blockHeight) {
            if (y > 0 && y + blockHeight > height) {
                writer.newPage();
                y = 0;
            }
        };
        // Places a block of text below the previous one.
        auto place = [&](const QString& text, const QFont& font, qreal left, qreal spaceAfter) {
            const qreal blockHeight = measure(text, font, left);
            makeRoom(blockHeight);
            painter.setFont(font);
            painter.drawText(QRectF(left, y, width - left, blockHeight), flags, text);
            y += blockHeight + spaceAfter;
        };

        const QFont headingFont = reportFont(headingPoints);
        const QFont nameFont = reportFont(namePoints);
        const QFont detailFont = reportFont(detailPoints);
        place(heading, headingFont, 0, QFontMetricsF(headingFont, &writer).lineSpacing() * 0.5);
        const qreal rowGap = QFontMetricsF(nameFont, &writer).lineSpacing() * 0.4;
        const qreal detailGap = QFontMetricsF(detailFont, &writer).lineSpacing() * 0.1;

        if (!chart.isEmpty()) {
            place(chartTitle(), nameFont, 0, detailGap);
            const QFontMetricsF metrics(detailFont, &writer);
            const qreal line = metrics.lineSpacing();
            const qreal swatch = metrics.ascent() * 0.8;
            const int centred = Qt::AlignLeft | Qt::AlignVCenter;
            painter.setFont(detailFont);
            painter.setPen(Qt::black);
            // The legend on one line: a swatch before each level's words.
            makeRoom(line);
            qreal x = 0;
            QList<LoadBar::Segment> kinds;
            if (anyOverdue(chart))
                kinds.append({AgeLevel::Red, 0, true});
            for (const AgeLevel::Level level : {AgeLevel::Red, AgeLevel::Amber, AgeLevel::Green})
                kinds.append({level, 0});
            for (const LoadBar::Segment& kind : kinds) {
                fillSegment(painter, QRectF(x, y + (line - swatch) / 2, swatch, swatch), kind,
                            swatch / 2);
                x += swatch * 1.5;
                const QString words = kind.overdue ? overdueName() : levelName(kind.level);
                painter.drawText(QRectF(x, y, width - x, line), centred, words);
                x += metrics.horizontalAdvance(words) + swatch * 2;
            }
            y += line + detailGap;

            // Per grader: the name, the bar, the count; the longest queue
            // spans the bars' whole width.
            int longest = 0;
            for (const Bar& bar : chart)
                longest = std::max(longest, bar.load.total);
            const qreal nameWidth = width * 0.3;
            const qreal countWidth = metrics.horizontalAdvance(QStringLiteral("000000"));
            const qreal barLeft = nameWidth + swatch;
            const qreal barWidth = width - barLeft - swatch - countWidth;
            const qreal rowHeight = line * 1.3;
            const qreal barHeight = line * 0.6;
            for (const Bar& bar : chart) {
                makeRoom(rowHeight);
                painter.drawText(QRectF(0, y, nameWidth, rowHeight), centred,
                                 metrics.elidedText(bar.name, Qt::ElideRight, nameWidth));
                const qreal top = y + (rowHeight - barHeight) / 2;
                painter.fillRect(QRectF(barLeft, top, barWidth, barHeight), paperTrack);
                const qreal filled = barWidth * bar.load.share(longest);
                qreal left = barLeft;
                for (const LoadBar::Segment& segment : bar.load.segments) {
                    const qreal segmentWidth = filled * segment.count / bar.load.total;
                    fillSegment(painter, QRectF(left, top, segmentWidth, barHeight), segment,
                                barHeight / 2);
                    left += segmentWidth;
                }
                painter.drawText(QRectF(width - countWidth, y, countWidth, rowHeight),
                                 Qt::AlignRight | Qt::AlignVCenter,
                                 QString::number(bar.load.total));
                y += rowHeight;
            }
            y += rowGap;
        }
        for (const Entry& entry : entries) {
            // The whole entry on the next page when it does not fit on this one.
            qreal entryHeight = measure(entry.title, nameFont, 0);
            for (const QString& detail : entry.details)
                entryHeight += detailGap + measure(detail, detailFont, indent);
            makeRoom(entryHeight);
            place(entry.title, nameFont, 0, entry.details.isEmpty() ? rowGap : detailGap);
            for (qsizetype i = 0; i < entry.details.size(); ++i)
                place(entry.details[i], detailFont, indent,
                      i + 1 == entry.details.size() ? rowGap : detailGap);
        }
        if (!painter.end())
            throw StorageError(QStringLiteral("cannot finish the PDF document"));
    }
    return bytes;
}

QByteArray ReportWriter::renderPdf(const QString& heading, const QStringList& names) {
    QList<Entry> entries;
    entries.reserve(names.size());
    for (const QString& name : names)
        entries.append({name, {}});
    return renderPdf(heading, entries);
}

void ReportWriter::writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw StorageError(QStringLiteral("cannot write ") % path % QStringLiteral(": ") %
                           file.errorString());
    file.write(bytes);
    if (!file.commit())
        throw StorageError(QStringLiteral("cannot write ") % path % QStringLiteral(": ") %
                           file.errorString());
}

void ReportWriter::save(const QString& path, const QString& heading, const QList<Entry>& entries,
                        const QList<Bar>& chart) {
    writeFile(path, renderPdf(heading, entries, chart));
    const QByteArray line = QString(QLatin1String(logPrefix) % path % u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace velmora

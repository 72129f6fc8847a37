#include "views/components/progress_chart_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace velmora {

int ProgressChartPainter::gridStep(int top) {
    int step = 1;
    for (;;) {
        for (const int factor : {1, 2, 5}) {
            if (top <= step * factor * 5)
                return step * factor;
        }
        step *= 10;
    }
}

void ProgressChartPainter::paint(QPainter& painter, const QRectF& area,
                                 const std::vector<int>& counts, const QStringList& labels,
                                 const Colors& colors, const QFont& font) {
    if (counts.empty() || area.width() <= 0 || area.height() <= 0)
        return;
    painter.save();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const int top = std::max(1, *std::max_element(counts.begin(), counts.end()));
    const int step = gridStep(top);
    const int scaleTop = (top + step - 1) / step * step;
    const qreal axisWidth = metrics.horizontalAdvance(QString::number(scaleTop)) + 8;
    const qreal labelHeight = metrics.height() + 4;
    const QRectF plot(area.left() + axisWidth, area.top() + metrics.height() / 2,
                      area.width() - axisWidth, area.height() - labelHeight - metrics.height() / 2);
    if (plot.width() <= 0 || plot.height() <= 0) {
        painter.restore();
        return;
    }
    const auto yOf = [&](int value) { return plot.bottom() - plot.height() * value / scaleTop; };

    QPainterPath grid;
    painter.setPen(colors.text);
    for (int value = 0; value <= scaleTop; value += step) {
        const qreal y = yOf(value);
        grid.moveTo(plot.left(), y);
        grid.lineTo(plot.right(), y);
        painter.drawText(QRectF(area.left(), y - metrics.height() / 2, axisWidth - 6,
                                metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
    }
    painter.setPen(QPen(colors.grid, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(grid);

    const qreal slot = plot.width() / qreal(counts.size());
    const qreal gap = std::min(slot * 0.25, 4.0);
    painter.setPen(Qt::NoPen);
    for (std::size_t day = 0; day < counts.size(); ++day) {
        const int value = std::max(0, counts[day]);
        const qreal x = plot.left() + slot * qreal(day);
        painter.setBrush(day + 1 == counts.size() ? colors.today : colors.bar);
        if (value > 0)
            painter.drawRect(QRectF(x + gap / 2, yOf(value), slot - gap, plot.bottom() - yOf(value)));
    }
    // Every seventh day, counted back from today, is named under its column.
    painter.setPen(colors.text);
    for (std::size_t back = 0; back < counts.size() && back < std::size_t(labels.size());
         back += 7) {
        const std::size_t day = counts.size() - 1 - back;
        const qreal centre = plot.left() + slot * (qreal(day) + 0.5);
        const QString& text = labels[qsizetype(day)];
        const qreal width = metrics.horizontalAdvance(text) + 2;
        const qreal left = std::clamp(centre - width / 2, area.left(), area.right() - width);
        painter.drawText(QRectF(left, plot.bottom() + 2, width, labelHeight),
                         Qt::AlignHCenter | Qt::AlignTop, text);
    }
    painter.restore();
}

} // namespace velmora

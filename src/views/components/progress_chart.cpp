#include "views/components/progress_chart.h"

#include "views/components/progress_chart_painter.h"

#include <QPainter>

namespace velmora {

ProgressChart::ProgressChart(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &ProgressChart::look, this, [this] { update(); });
}

QVariantList ProgressChart::counts() const {
    QVariantList out;
    for (const int count : m_counts)
        out << count;
    return out;
}

void ProgressChart::setCounts(const QVariantList& counts) {
    m_counts.clear();
    for (const QVariant& count : counts)
        m_counts.push_back(count.toInt());
    Q_EMIT look();
}

void ProgressChart::setLabels(const QStringList& labels) {
    m_labels = labels;
    Q_EMIT look();
}

void ProgressChart::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    ProgressChartPainter::paint(*painter, QRectF(0, 0, width(), height()), m_counts, m_labels,
                                {m_bar, m_today, m_grid, m_text}, m_font);
}

} // namespace velmora

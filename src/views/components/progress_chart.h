#pragma once

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// A column per day, drawn by ProgressChartPainter in the theme's colours.
class ProgressChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList counts READ counts WRITE setCounts NOTIFY look)
    Q_PROPERTY(QStringList labels READ labels WRITE setLabels NOTIFY look)
    Q_PROPERTY(QColor barColor MEMBER m_bar NOTIFY look)
    Q_PROPERTY(QColor todayColor MEMBER m_today NOTIFY look)
    Q_PROPERTY(QColor gridColor MEMBER m_grid NOTIFY look)
    Q_PROPERTY(QColor textColor MEMBER m_text NOTIFY look)
    Q_PROPERTY(QFont font MEMBER m_font NOTIFY look)
public:
    explicit ProgressChart(QQuickItem* parent = nullptr);

    QVariantList counts() const;
    void setCounts(const QVariantList& counts);
    QStringList labels() const { return m_labels; }
    void setLabels(const QStringList& labels);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void look();

private:
    std::vector<int> m_counts;
    QStringList m_labels;
    QColor m_bar, m_today, m_grid, m_text;
    QFont m_font;
};

} // namespace velmora

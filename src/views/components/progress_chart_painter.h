#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStringList>
#include <vector>

class QPainter;

namespace velmora {

// Draws a count per day as columns over a light grid with a few round
// figures on the left and a label under every seventh day, in paths, rects
// and text only, so that it serves the screen and vector output alike.
class ProgressChartPainter {
public:
    struct Colors {
        QColor bar;
        QColor today; // the last column
        QColor grid;
        QColor text;
    };

    // `labels` holds one text per count ("Mon 4 Mar"); a count below zero
    // is drawn as zero.
    static void paint(QPainter& painter, const QRectF& area, const std::vector<int>& counts,
                      const QStringList& labels, const Colors& colors, const QFont& font);
    // The step of the grid lines for counts up to `top`: 1, 2 or 5 times a
    // power of ten, so that at most five lines are drawn.
    static int gridStep(int top);
};

} // namespace velmora

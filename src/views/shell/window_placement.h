#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

class QQuickWindow;

namespace velmora {

// Keeps the main window's size, position and maximised state between runs
// in a small file of the data directory: restored (within the screen the
// window is on) when made, saved shortly after every change.
class WindowPlacement : public QObject {
    Q_OBJECT
public:
    // Restores from `file` at once; the window owns the placement.
    WindowPlacement(QQuickWindow* window, QString file);
    ~WindowPlacement() override;

    // The rectangle to use for `saved` on a screen whose free area is
    // `available`: no larger than it, and moved onto it (centred) when it
    // would not be seen there.
    static QRect fitted(QRect saved, QRect available, QSize minimum);

private:
    void restore();
    // Takes in a change of the window's geometry or state; saves soon.
    void follow();
    void save();

    QQuickWindow* m_window;
    QString m_file;
    QTimer m_saveTimer;
    // The last geometry while not maximised: what un-maximising returns to.
    QRect m_normal;
    bool m_maximized = false;
};

} // namespace velmora

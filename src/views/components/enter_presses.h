#pragma once

#include <QObject>

class QQuickWindow;

namespace velmora {

// Lets Enter press the focused button, row or radio as Space does. Qt Quick's
// buttons answer Space only; desktop users expect both keys to work. Text
// fields, drop-downs and dialogs keep Enter for themselves: only a focused
// control that is a button gets the Space instead.
class EnterPresses : public QObject {
    Q_OBJECT
public:
    // Watches `window`'s key events for as long as it lives.
    explicit EnterPresses(QQuickWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QQuickWindow* m_window;
};

} // namespace velmora

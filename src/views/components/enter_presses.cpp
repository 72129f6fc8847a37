#include "views/components/enter_presses.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace velmora {

EnterPresses::EnterPresses(QQuickWindow* window)
    : QObject(window)
    , m_window(window) {
    window->installEventFilter(this);
}

bool EnterPresses::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QQuickItem* focused = m_window->activeFocusItem();
    if (!focused || !focused->inherits("QQuickAbstractButton"))
        return false;
    QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                    key->isAutoRepeat(), ushort(key->count()));
    QCoreApplication::sendEvent(focused, &space);
    return true;
}

} // namespace velmora

#include "views/shell/window_placement.h"

#include "support/atomic_file.h"
#include "json/json_fields.h"

#include <QFile>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QScreen>

namespace velmora {

namespace {
Q_LOGGING_CATEGORY(lcWindow, "velmora.window", QtWarningMsg)
}

WindowPlacement::WindowPlacement(QQuickWindow* window, QString file)
    : QObject(window)
    , m_window(window)
    , m_file(std::move(file)) {
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(300);
    connect(&m_saveTimer, &QTimer::timeout, this, &WindowPlacement::save);
    restore();
    if (!m_normal.isValid() && m_window->visibility() == QWindow::Windowed)
        m_normal = m_window->geometry();
    m_maximized = m_window->visibility() == QWindow::Maximized;
    connect(m_window, &QWindow::xChanged, this, &WindowPlacement::follow);
    connect(m_window, &QWindow::yChanged, this, &WindowPlacement::follow);
    connect(m_window, &QWindow::widthChanged, this, &WindowPlacement::follow);
    connect(m_window, &QWindow::heightChanged, this, &WindowPlacement::follow);
    connect(m_window, &QWindow::visibilityChanged, this, &WindowPlacement::follow);
}

void WindowPlacement::follow() {
    const QWindow::Visibility visibility = m_window->visibility();
    if (visibility == QWindow::Hidden) {
        // Closing: the window is hidden before it goes, still where it was
        // left (a move just made may not have been announced yet).
        if (!m_maximized && m_window->geometry().isValid())
            m_normal = m_window->geometry();
    } else if (visibility == QWindow::Windowed || visibility == QWindow::Maximized) {
        // Minimised or full screen says nothing of how it opens next time.
        if (visibility == QWindow::Windowed)
            m_normal = m_window->geometry();
        m_maximized = visibility == QWindow::Maximized;
    }
    m_saveTimer.start();
}

WindowPlacement::~WindowPlacement() {
    if (m_saveTimer.isActive())
        save();
}

QRect WindowPlacement::fitted(QRect saved, QRect available, QSize minimum) {
    QSize size = saved.size().boundedTo(available.size()).expandedTo(minimum);
    QRect rect(saved.topLeft(), size);
    // A window that would not be seen on this screen (another screen's
    // position, a smaller screen) comes to its middle.
    if (!available.contains(rect.center()))
        rect.moveCenter(available.center());
    return rect;
}

void WindowPlacement::restore() {
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return; // never saved: the window's own size
    try {
        const QByteArray text = file.readAll();
        const Json saved = json::parse(std::string_view(text.constData(), size_t(text.size())));
        json::requireObject(saved);
        const QRect rect(saved.at("x").get<int>(), saved.at("y").get<int>(),
                         saved.at("width").get<int>(), saved.at("height").get<int>());
        if (!rect.isValid())
            return;
        const QScreen* screen = m_window->screen();
        const QRect available = screen ? screen->availableGeometry() : rect;
        m_normal = fitted(rect, available, m_window->minimumSize());
        m_window->setGeometry(m_normal);
        if (saved.value("maximized", false))
            m_window->showMaximized();
        m_maximized = m_window->visibility() == QWindow::Maximized;
    } catch (const std::exception& error) {
        qCWarning(lcWindow) << "ignoring the saved window placement in" << m_file << ":"
                            << error.what();
    }
}

void WindowPlacement::save() {
    // Only what was seen while the window lived: this also runs as the
    // window is being destroyed.
    if (!m_normal.isValid())
        return;
    const QRect normal = m_normal;
    Json saved = Json::object();
    saved["x"] = normal.x();
    saved["y"] = normal.y();
    saved["width"] = normal.width();
    saved["height"] = normal.height();
    saved["maximized"] = m_maximized;
    try {
        AtomicFile::write(m_file, QByteArray::fromStdString(saved.dump()));
    } catch (const std::exception& error) {
        // Losing the window's size is no reason to bother anybody.
        qCWarning(lcWindow) << error.what();
    }
}

} // namespace velmora

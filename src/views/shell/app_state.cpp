#include "views/shell/app_state.h"

#include "views/components/enter_presses.h"
#include "support/failure_text.h"
#include "app/server_info_notifier.h"
#include "views/shell/window_placement.h"

#include <QJSEngine>
#include <QQuickWindow>
#include <QtGlobal>

namespace velmora {

namespace {
AppState* current = nullptr;
}

AppState::AppState(ServerInfoNotifier* notifier, QObject* parent)
    : QObject(parent)
    , m_notifier(notifier) {
    Q_ASSERT(notifier);
    Q_ASSERT_X(!current, "AppState", "there is one AppState at a time");
    current = this;
    connect(notifier, &ServerInfoNotifier::changed, this, &AppState::changed);
    connect(notifier, &ServerInfoNotifier::startupFinished, this, &AppState::startupFinished);
    connect(&notifier->work(), &BackgroundWork::failed, this, &AppState::failed);
    connect(&notifier->client(), &CanvasTransport::busyChanged, this, &AppState::busyChanged);
    connect(notifier, &ServerInfoNotifier::takeoverOffered, this,
            [this](const QString& courseId, bool group, const QString& entryId,
                   const QString& message) {
                Q_EMIT takeoverOffered(message, courseId, group, entryId);
            });
    connect(notifier, &ServerInfoNotifier::myQueueAsked, this, &AppState::myQueueAsked);
}

QString AppState::undo(const QString& courseId) {
    return m_notifier->sync().undo(courseId.toStdString());
}

QString AppState::redo(const QString& courseId) {
    return m_notifier->sync().redo(courseId.toStdString());
}

bool AppState::canUndo(const QString& courseId) const {
    return m_notifier->sync().canUndo(courseId.toStdString());
}

bool AppState::canRedo(const QString& courseId) const {
    return m_notifier->sync().canRedo(courseId.toStdString());
}

void AppState::takeOver(const QString& courseId, bool group, const QString& entryId) {
    const UserPtr& me = m_notifier->user();
    if (!me) {
        m_notifier->sync().mayChange(courseId.toStdString());
        return;
    }
    // Asked again should the entry change once more before this lands.
    std::vector<ConfigSync::Claim> claim{{entryId.toStdString(), me->id}};
    if (group)
        m_notifier->sync().setGroupClaims(courseId.toStdString(), std::move(claim),
                                          ConfigSync::Claiming::single);
    else
        m_notifier->sync().setStudentClaims(courseId.toStdString(), std::move(claim),
                                            ConfigSync::Claiming::single);
}

AppState::~AppState() {
    if (current == this)
        current = nullptr;
}

AppState* AppState::instance() {
    return current;
}

AppState* AppState::create(QQmlEngine*, QJSEngine*) {
    if (!current)
        qFatal("AppState: QML asked for the application state before main made it");
    QJSEngine::setObjectOwnership(current, QJSEngine::CppOwnership);
    return current;
}

bool AppState::credentialsMissing() const {
    return !m_notifier->server() || !m_notifier->token();
}

bool AppState::ready() const {
    return m_notifier->ready();
}

QString AppState::startupError() const {
    return m_notifier->startupError();
}

bool AppState::busy() const {
    return m_notifier->client().busy();
}

bool AppState::isTokenRefusal(const QString& message) {
    return message.contains(QLatin1String(tokenRefusedText));
}

int AppState::unsavedChanges() const {
    return m_notifier->sync().unsavedChanges();
}

QString AppState::unsavedText() const {
    const int count = unsavedChanges();
    return count == 1 ? QStringLiteral("1 change is not saved to Canvas yet")
                      : QStringLiteral("%1 changes are not saved to Canvas yet").arg(count);
}

void AppState::setUpWindow(QQuickWindow* window) {
    if (!window)
        return;
    new EnterPresses(window);
    QString file;
    try {
        file = m_notifier->localPath() + QStringLiteral("/window.json");
    } catch (const std::exception&) {
        return; // no data directory: the start-up notice says so
    }
    new WindowPlacement(window, file);
}

void AppState::bringToFront(QQuickWindow* window) {
    if (!window)
        return;
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace velmora

#include "support/background_work.h"

#include "support/failure_text.h"

#include <QLoggingCategory>

namespace velmora {

namespace {
Q_LOGGING_CATEGORY(lcWork, "velmora.work", QtWarningMsg)
}

BackgroundWork::BackgroundWork(QObject* parent)
    : QObject(parent) {}

BackgroundWork::~BackgroundWork() = default;

QString BackgroundWork::messageFor(const QString& what, std::exception_ptr error) {
    QString text = failureText(error);
    QString action = what;
    if (!action.isEmpty())
        action[0] = action[0].toUpper();
    return action.isEmpty() ? text : QStringLiteral("%1 failed: %2").arg(action, text);
}

void BackgroundWork::report(const QString& what, std::exception_ptr error) {
    announce(messageFor(what, error));
}

void BackgroundWork::announce(const QString& message) {
    qCWarning(lcWork).noquote() << message;
    Q_EMIT failed(message);
}

void BackgroundWork::setProblem(const QString& key, const QString& text) {
    if (m_problems.value(key) == text)
        return;
    if (!text.isEmpty())
        qCWarning(lcWork).noquote() << text;
    if (text.isEmpty())
        m_problems.remove(key);
    else
        m_problems.insert(key, text);
    Q_EMIT problemChanged(key);
}

} // namespace velmora

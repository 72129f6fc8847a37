#include "canvas/log_redactor.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <mutex>
#include <optional>

namespace velmora {

namespace {

struct State {
    std::mutex mutex;
    QtMessageHandler previous = nullptr;
    std::optional<QRegularExpression> secret;
};

State& state() {
    // Never destroyed: Qt still logs while static objects are torn down.
    static State* const instance = new State;
    return *instance;
}

// A hex digit as it may appear in a percent-encoding, in either case.
QString hexDigitPattern(int value) {
    const QChar digit = QChar::fromLatin1("0123456789ABCDEF"[value]);
    if (value < 10)
        return digit;
    return QLatin1Char('[') + digit + digit.toLower() + QLatin1Char(']');
}

// Matches `secret` with any of its characters percent-encoded.
QRegularExpression secretPattern(const QString& secret) {
    QString pattern;
    for (const char32_t codePoint : secret.toUcs4()) {
        const QString plain = QString::fromUcs4(&codePoint, 1);
        QString encoded;
        for (const char byte : plain.toUtf8()) {
            const auto value = static_cast<unsigned char>(byte);
            encoded +=
                QLatin1Char('%') + hexDigitPattern(value >> 4) + hexDigitPattern(value & 0xF);
        }
        pattern += QLatin1String("(?:") + QRegularExpression::escape(plain) + QLatin1Char('|') +
                   encoded + QLatin1Char(')');
    }
    QRegularExpression expression(pattern);
    expression.optimize();
    return expression;
}

void redactingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QtMessageHandler previous;
    std::optional<QRegularExpression> secret;
    {
        std::lock_guard lock(state().mutex);
        previous = state().previous;
        secret = state().secret;
    }
    // Called without the lock: the previous handler may log as well.
    if (secret)
        previous(type, context, QString(message).replace(*secret, LogRedactor::secretMark));
    else
        previous(type, context, message);
}

bool grantsAccess(QStringView parameter) {
    static const QStringList names = {
        QStringLiteral("verifier"),
        QStringLiteral("sf_verifier"),
        QStringLiteral("signature"),
        QStringLiteral("access_token"),
        QStringLiteral("token"),
        QStringLiteral("uuid"),
        QStringLiteral("X-Amz-Signature"),
        QStringLiteral("X-Amz-Credential"),
        QStringLiteral("X-Amz-Security-Token"),
        QStringLiteral("Policy"),
        QStringLiteral("Key-Pair-Id"),
    };
    return std::any_of(names.begin(), names.end(), [parameter](const QString& name) {
        return parameter.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// `pairs` is "name=value&..." with delimiters inside names and values still
// percent-encoded.
QString redactedPairs(const QString& pairs) {
    QStringList parts = pairs.split(QLatin1Char('&'));
    for (QString& part : parts) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals > 0 && grantsAccess(QStringView(part).first(equals)))
            part = part.first(equals + 1) + LogRedactor::valueMark;
    }
    return parts.join(QLatin1Char('&'));
}

// A path segment that works as a key by itself: a file's verifier in a
// storage path ("/files/12/<verifier>/name"), an upload ticket
// ("/upload/<ticket>"), a signed token. Such keys are long random runs of
// letters and digits; ids, words and file names (with their dot) are kept.
bool isKeySegment(const QString& segment) {
    static const QRegularExpression key(
        QStringLiteral("^(?=.*[0-9])(?=.*[A-Za-z])[A-Za-z0-9_-]{20,}$"));
    static const QRegularExpression jwt(
        QStringLiteral("^eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*$"));
    return key.match(segment).hasMatch() || jwt.match(segment).hasMatch();
}

QString redactedPath(const QString& path) {
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString& segment : segments) {
        if (isKeySegment(segment))
            segment = LogRedactor::valueMark;
    }
    return segments.join(QLatin1Char('/'));
}

} // namespace

void LogRedactor::install() {
    std::lock_guard lock(state().mutex);
    if (state().previous)
        return;
    // Still under the lock, so that a message from another thread waits for
    // `previous` to be known.
    state().previous = qInstallMessageHandler(redactingHandler);
}

void LogRedactor::setSecret(const QString& secret) {
    const QString trimmed = secret.trimmed();
    if (trimmed.size() < 4) {
        clearSecret();
        return;
    }
    QRegularExpression pattern = secretPattern(trimmed);
    std::lock_guard lock(state().mutex);
    state().secret = std::move(pattern);
}

void LogRedactor::clearSecret() {
    std::lock_guard lock(state().mutex);
    state().secret.reset();
}

QString LogRedactor::redactedUrl(const QUrl& url) {
    if (!url.isValid())
        return {};
    QString shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                 QUrl::RemoveFragment)
                        .toDisplayString() +
                    redactedPath(url.path(QUrl::PrettyDecoded));
    if (url.hasQuery())
        shown += QLatin1Char('?') + redactedPairs(url.query());
    if (url.hasFragment())
        shown += QLatin1Char('#') + redactedPairs(url.fragment());
    return shown;
}

} // namespace velmora

#include "canvas/canvas_reply.h"

#include "json/format_error.h"
#include "json/json_body_reader.h"
#include "canvas/canvas_errors.h"

#include <QStringDecoder>
#include <QStringList>

namespace velmora {

namespace {

QString decode(const QByteArray& body, const QByteArray& charset) {
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromLatin1(body);
}

} // namespace

QByteArray CanvasReply::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

bool CanvasReply::hasHeader(QByteArrayView name) const {
    for (const auto& entry : headers) {
        if (entry.first == name)
            return true;
    }
    return false;
}

QByteArray CanvasReply::charset() const {
    const QByteArray contentType = header("content-type");
    // Parameters follow the media type: type/subtype; name=value; ...
    const QList<QByteArray> pieces = contentType.split(';');
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray parameter = pieces[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QString CanvasReply::text() const {
    return decode(body, charset());
}

Json CanvasReply::json() const {
    return JsonBodyReader::parse(std::string_view(body.constData(), std::size_t(body.size())));
}

Json CanvasReply::jsonObject() const {
    Json parsed = json();
    if (!parsed.is_object())
        throw FormatError({}, std::string("expected a JSON object, got ") + parsed.type_name());
    return parsed;
}

void CanvasReply::requireSuccess() const {
    if (status < 200 || status >= 300)
        throw HttpError::fromReply(*this);
}

// What the server said about a refused request: the messages of Canvas's
// {"errors": [{"message": ...}]} or {"errors": {"name": "message"}}, or
// {"message": ...}, or the first line of a plain-text body, else the reason
// phrase.
QString CanvasReply::serverMessage() const {
    QStringList messages;
    try {
        const Json body = json();
        if (body.is_object()) {
            // A list of errors, or (for a bad parameter) errors by parameter
            // name: {"errors": {"graded_since": "Invalid datetime for graded_since"}}.
            if (const Json* errors = json::member(body, "errors");
                errors && (errors->is_array() || errors->is_object())) {
                for (const Json& error : *errors) {
                    const Json* message =
                        error.is_object() ? json::member(error, "message") : &error;
                    if (message && message->is_string())
                        messages << QString::fromStdString(message->get<std::string>());
                }
            }
            if (const Json* message = json::member(body, "message");
                messages.isEmpty() && message && message->is_string())
                messages << QString::fromStdString(message->get<std::string>());
        }
    } catch (const FormatError&) {
        // Throttling replies are plain text ("403 Forbidden (Rate Limit Exceeded)").
        const QString plain = text().trimmed();
        if (!plain.isEmpty() && header("content-type").startsWith("text/plain"))
            messages << plain.left(plain.indexOf(QLatin1Char('\n'))).left(200);
    }
    if (messages.isEmpty())
        return QString::fromLatin1(reason);
    return messages.join(QStringLiteral("; "));
}

} // namespace velmora

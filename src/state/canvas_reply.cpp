#include "canvas_reply.h"

#include <QStringDecoder>

namespace velmora {

namespace {

bool isUtf8(QByteArrayView charset)
{
    return charset.compare("utf-8", Qt::CaseInsensitive) == 0
           || charset.compare("utf8", Qt::CaseInsensitive) == 0;
}

QString decode(const QByteArray& body, const QByteArray& charset)
{
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromLatin1(body);
}

} // namespace

QByteArray CanvasReply::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

bool CanvasReply::hasHeader(QByteArrayView name) const
{
    for (const auto& entry : headers) {
        if (entry.first == name)
            return true;
    }
    return false;
}

QByteArray CanvasReply::charset() const
{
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

QString CanvasReply::text() const
{
    return decode(body, charset());
}

Json CanvasReply::json() const
{
    try {
        const QByteArray set = charset();
        // UTF-8 is what Canvas sends: parse the bytes as they are. The parser
        // rejects malformed UTF-8, as a strict decoder would.
        if (isUtf8(set))
            return Json::parse(body.cbegin(), body.cend());
        const QByteArray utf8 = decode(body, set).toUtf8();
        return Json::parse(utf8.cbegin(), utf8.cend());
    } catch (const Json::parse_error& error) {
        throw FormatError({}, std::string("reply is not JSON: ") + error.what());
    }
}

} // namespace velmora

#include "form_data.h"

#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace velmora::sandbox {

namespace {

// The value of `name` in a header such as `form-data; name="file"; filename="a.json"`.
std::optional<QByteArray> headerParameter(const QByteArray& header, const QByteArray& name) {
    const QList<QByteArray> pieces = header.split(';');
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces[i].trimmed();
        const qsizetype eq = piece.indexOf('=');
        if (eq < 0 || piece.left(eq).trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QByteArray value = piece.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2).replace("\\\"", "\"");
        return value;
    }
    return std::nullopt;
}

std::optional<FormData> parseMultipart(const QByteArray& contentType, const QByteArray& body) {
    const auto boundary = headerParameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + *boundary;
    FormData form;
    form.multipart = true;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return form; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            return std::nullopt;
        FormData::Part part;
        for (const QByteArray& line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = trimmed.left(colon).trimmed();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0) {
                part.name = QString::fromUtf8(headerParameter(value, "name").value_or(""));
                if (const auto fileName = headerParameter(value, "filename")) {
                    part.fileName = QString::fromUtf8(*fileName);
                    part.isFile = true;
                }
            } else if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headEnd + 4;
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), dataStart);
        if (next < 0)
            return std::nullopt;
        part.data = body.mid(dataStart, next - dataStart);
        form.parts.append(part);
        pos = next + 2;
    }
}

} // namespace

std::optional<FormData> FormData::parse(const QByteArray& contentType, const QByteArray& body) {
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    if (mime == "multipart/form-data")
        return parseMultipart(contentType, body);
    FormData form;
    if (mime == "application/json") {
        const auto json = nlohmann::ordered_json::parse(
            body.constData(), body.constData() + body.size(), nullptr, false);
        if (!json.is_object())
            return std::nullopt;
        for (const auto& [key, value] : json.items()) {
            Part part;
            part.name = QString::fromStdString(key);
            part.data = QByteArray::fromStdString(value.is_string() ? value.get<std::string>()
                                                                    : value.dump());
            form.parts.append(part);
        }
        return form;
    }
    if (mime.isEmpty() && body.isEmpty())
        return form;
    if (mime != "application/x-www-form-urlencoded")
        return std::nullopt;
    const QUrlQuery query(QString::fromUtf8(body).replace(QLatin1Char('+'), QLatin1String("%20")));
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        Part part;
        part.name = key;
        part.data = value.toUtf8();
        form.parts.append(part);
    }
    return form;
}

const FormData::Part* FormData::part(const QString& name) const {
    for (const Part& p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

} // namespace velmora::sandbox

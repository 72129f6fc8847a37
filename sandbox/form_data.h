#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace velmora::sandbox {

// The fields of a POST body: multipart/form-data, application/x-www-form-urlencoded
// or a JSON object, in the order sent.
struct FormData {
    struct Part {
        QString name;
        QString fileName; // empty for a plain field
        QByteArray contentType;
        QByteArray data;
        bool isFile = false;
    };
    QList<Part> parts;
    bool multipart = false;

    // Nothing when the body does not have the form its content type names.
    static std::optional<FormData> parse(const QByteArray& contentType, const QByteArray& body);
    const Part* part(const QString& name) const;
};

} // namespace velmora::sandbox

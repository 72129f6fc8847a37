#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

class QHttpMultiPart;

namespace velmora {

// Text fields of a multipart form, in the order given.
using FormFields = std::vector<std::pair<QString, QString>>;

// The multipart/form-data body of Canvas's uploads and updates.
class MultipartForm {
public:
    struct FilePart {
        QString field;
        QString fileName;
        QByteArray contentType;
        QByteArray content;
    };

    // The form-data name and filename parameters are quoted strings; quotes
    // and line breaks in them are percent-encoded the way browsers do.
    static QByteArray quoted(const QString& text);
    // A form of the text fields in order, then the file parts in order. The
    // caller owns it.
    static QHttpMultiPart* build(const FormFields& fields, const std::vector<FilePart>& files);
};

} // namespace velmora

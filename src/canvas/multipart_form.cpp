/*
 * Builds a multipart/form-data body in memory from text fields and file contents. Field and file
 * names both go through quoted(), so a quote or line break in one can't end its header early.
 */
#include "canvas/multipart_form.h"

#include <QHttpMultiPart>

namespace velmora {

QByteArray MultipartForm::quoted(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // The name a"b.txt gives "a%22b.txt" with its outer quotes; a percent sign already in the text
    // stays as it is.
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

QHttpMultiPart* MultipartForm::build(const FormFields& fields, const std::vector<FilePart>& files) {
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(name));
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    for (const FilePart& file : files) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(file.field) +
                                                     "; filename=" + quoted(file.fileName));
        part.setRawHeader("Content-Type", file.contentType);
        part.setBody(file.content);
        multipart->append(part);
    }
    return multipart;
}

} // namespace velmora

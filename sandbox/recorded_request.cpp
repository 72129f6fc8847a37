#include "recorded_request.h"

namespace velmora::sandbox {

QByteArray RecordedRequest::header(const QByteArray& name) const {
    QByteArray value;
    bool found = false;
    for (const auto& [key, line] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            value += ", ";
        value += line;
        found = true;
    }
    return value;
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace velmora::sandbox

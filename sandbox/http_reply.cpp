#include "http_reply.h"

namespace velmora::sandbox {

void HttpReply::setHeader(const QByteArray& name, const QByteArray& value) {
    bool replaced = false;
    for (auto it = headers.begin(); it != headers.end();) {
        if (it->first.compare(name, Qt::CaseInsensitive) != 0) {
            ++it;
        } else if (!replaced) {
            *it = {name, value};
            replaced = true;
            ++it;
        } else {
            it = headers.erase(it);
        }
    }
    if (!replaced)
        headers.append({name, value});
}

QByteArray HttpReply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpReply HttpReply::json(int status, const nlohmann::ordered_json& body) {
    return text(status, "application/json; charset=utf-8", QByteArray::fromStdString(body.dump()));
}

HttpReply HttpReply::text(int status, const QByteArray& contentType, const QByteArray& body) {
    HttpReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", contentType}};
    reply.body = body;
    return reply;
}

HttpReply HttpReply::redirect(int status, const QByteArray& location) {
    HttpReply reply = text(status, "text/html; charset=utf-8",
                           "<html><body>You are being <a href=\"" + location +
                               "\">redirected</a>.</body></html>");
    reply.setHeader("Location", location);
    return reply;
}

HttpReply HttpReply::error(int status, const char* message) {
    nlohmann::ordered_json body;
    body["errors"] = nlohmann::ordered_json::array({{{"message", message}}});
    return json(status, body);
}

const char* HttpReply::reasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Unknown";
    }
}

} // namespace velmora::sandbox

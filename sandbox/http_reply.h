#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <nlohmann/json.hpp>

namespace velmora::sandbox {

// A reply before it is written to the connection.
struct HttpReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Replaces every header of that name (case-insensitive), or appends it.
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;

    static HttpReply json(int status, const nlohmann::ordered_json& body);
    static HttpReply text(int status, const QByteArray& contentType, const QByteArray& body);
    static HttpReply redirect(int status, const QByteArray& location);
    // Canvas's error shape: {"errors":[{"message": message}]}.
    static HttpReply error(int status, const char* message);
    static const char* reasonPhrase(int status);
};

} // namespace velmora::sandbox

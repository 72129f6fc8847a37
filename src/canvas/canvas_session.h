#pragma once

#include "canvas/canvas_transport.h"

#include <functional>

namespace velmora {

// Requests on behalf of the signed-in user: the transport with the current
// host and token. Every call fails with NoCredentials before sending anything
// while either is missing.
class CanvasSession {
public:
    // Gives the current host and token, or throws NoCredentials.
    using CredentialSource = std::function<CanvasTransport::Credentials()>;

    CanvasSession(CanvasTransport& transport, CredentialSource credentials)
        : m_transport(&transport)
        , m_credentials(std::move(credentials)) {}

    CanvasTransport& transport() const { return *m_transport; }
    CanvasTransport::Credentials credentials() const { return m_credentials(); }
    // "https://" + host + path + query.
    QUrl url(const QString& path, const QueryParams& query = {}) const;

    // GET on the Canvas host, any status.
    QCoro::Task<CanvasReply> get(QString path) const;
    // GET on any address, any status; the token goes only to the Canvas host.
    QCoro::Task<CanvasReply> getUri(QUrl uri) const;
    // All elements of all pages of a Canvas list.
    QCoro::Task<std::vector<Json>> getPaginated(QString path, QueryParams query = {}) const;
    // The pages of a Canvas list, each handed over as it arrives.
    QCoro::Task<> getPages(QString path, QueryParams query, CanvasTransport::PageSink take) const;
    // The pages' replies, each handed over as it arrives for its body to be read.
    QCoro::Task<> getPageReplies(QString path, QueryParams query,
                                 CanvasTransport::ReplySink read) const;
    // multipart/form-data POST, any status, redirects not followed.
    QCoro::Task<CanvasReply> postMultipart(FormFields fields, QUrl uri,
                                           std::vector<CanvasTransport::FilePart> files = {}) const;
    // multipart/form-data PUT on the Canvas host, any status.
    QCoro::Task<CanvasReply> putMultipart(QString path, FormFields fields) const;

private:
    CanvasTransport* m_transport;
    CredentialSource m_credentials;
};

} // namespace velmora

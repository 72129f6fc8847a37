/*
 * Pairs each request with the current login and hands it to the transport. The calls that take a
 * path first build a Canvas address from it, while getUri and postMultipart pass on the address
 * they are given. Each request reads the credentials once, so its address and its token come from
 * the same login.
 */
#include "canvas/canvas_session.h"

namespace velmora {

// Not a coroutine: missing or unusable credentials throw straight from this call, not when a task
// is awaited.
QUrl CanvasSession::url(const QString& path, const QueryParams& query) const {
    return CanvasAddress::url(credentials().host, path, query);
}

QCoro::Task<CanvasReply> CanvasSession::get(QString path) const {
    const CanvasTransport::Credentials login = credentials();
    co_return co_await m_transport->get(CanvasAddress::url(login.host, path), login);
}

// The address may lie on any host, so the login goes along whole and the transport decides whether
// the token is sent.
QCoro::Task<CanvasReply> CanvasSession::getUri(QUrl uri) const {
    const CanvasTransport::Credentials login = credentials();
    co_return co_await m_transport->get(std::move(uri), login);
}

QCoro::Task<std::vector<Json>> CanvasSession::getPaginated(QString path, QueryParams query) const {
    const CanvasTransport::Credentials login = credentials();
    const QUrl first = CanvasAddress::url(login.host, path, query);
    co_return co_await m_transport->getPaginated(first, login);
}

// The sink is moved into the transport's coroutine, which keeps it until the last page.
QCoro::Task<> CanvasSession::getPages(QString path, QueryParams query,
                                      CanvasTransport::PageSink take) const {
    const CanvasTransport::Credentials login = credentials();
    const QUrl first = CanvasAddress::url(login.host, path, query);
    co_await m_transport->getPages(first, login, std::move(take));
}

QCoro::Task<> CanvasSession::getPageReplies(QString path, QueryParams query,
                                            CanvasTransport::ReplySink read) const {
    const CanvasTransport::Credentials login = credentials();
    const QUrl first = CanvasAddress::url(login.host, path, query);
    co_await m_transport->getPageReplies(first, login, std::move(read));
}

QCoro::Task<CanvasReply>
CanvasSession::postMultipart(FormFields fields, QUrl uri,
                             std::vector<CanvasTransport::FilePart> files) const {
    const CanvasTransport::Credentials login = credentials();
    co_return co_await m_transport->postMultipart(std::move(uri), std::move(fields),
                                                  std::move(files), login);
}

QCoro::Task<CanvasReply> CanvasSession::putMultipart(QString path, FormFields fields) const {
    const CanvasTransport::Credentials login = credentials();
    co_return co_await m_transport->putMultipart(CanvasAddress::url(login.host, path, {}),
                                                 std::move(fields), login);
}

} // namespace velmora

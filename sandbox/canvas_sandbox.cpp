#include "canvas_sandbox.h"

#include "canvas_api.h"
#include "canvas_json.h"
#include "delay_line.h"
#include "file_store.h"
#include "http_connection.h"
#include "sandbox_state.h"
#include "seed_loader.h"
#include "self_signed_certificate.h"

#include <QDir>
#include <QHostInfo>
#include <QSslServer>
#include <QTemporaryDir>

namespace velmora::sandbox {

namespace {

// Asks the system resolver and blocks until it answers, because whether localhost includes ::1
// depends on the machine's setup.
bool localhostHasIpv6() {
    const QList<QHostAddress> addresses =
        QHostInfo::fromName(QStringLiteral("localhost")).addresses();
    return addresses.contains(QHostAddress(QHostAddress::LocalHostIPv6));
}

// Judged by the first character that is not white space, so a broken body such as {oops still
// counts as JSON, and an empty one is plain text.
QByteArray guessContentType(const QByteArray& body) {
    const QByteArray start = body.trimmed().left(1);
    return start == "{" || start == "[" ? QByteArrayLiteral("application/json; charset=utf-8")
                                        : QByteArrayLiteral("text/plain; charset=utf-8");
}

} // namespace

CanvasSandbox::CanvasSandbox(QObject* parent)
    : QObject(parent)
    , state_(std::make_unique<SandboxState>())
    , files_(std::make_unique<FileStore>(*state_))
    , api_(std::make_unique<CanvasApi>(*state_, *files_))
    , delays_(new DelayLine(this)) {
    if (!loadData(defaultSeedFile())) {
        qWarning("velmora sandbox: %s", qPrintable(error_));
        // A failed loadData() leaves the data untouched, so empty lists are put in place here for
        // code that loops over users and courses.
        state_->data = {{"roles", nlohmann::ordered_json::array()},
                        {"users", nlohmann::ordered_json::array()},
                        {"courses", nlohmann::ordered_json::array()}};
    }
}

// The servers are child objects, which the QObject base would delete only after this class's own
// members are gone, so they are taken down first.
CanvasSandbox::~CanvasSandbox() {
    stop();
}

QString CanvasSandbox::defaultSeedFile() {
    return QStringLiteral(VELMORA_SANDBOX_SEED);
}

// Port 0 lets the system choose. A running server is stopped first, even if the new start then
// fails. The host names and caFile_ change only on success.
bool CanvasSandbox::start(quint16 port) {
    stop();
    // QTemporaryDir removes its directory when destroyed, so it is held as a member and not as a
    // local. A restart discards the earlier one.
    certificateDir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                      QStringLiteral("/velmora-sandbox-XXXXXX"));
    if (!certificateDir_->isValid()) {
        error_ = QStringLiteral("cannot make a temporary directory: %1")
                     .arg(certificateDir_->errorString());
        return false;
    }
    SelfSignedCertificate certificate;
    if (!certificate.create(certificateDir_->path(), &error_))
        return false;

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate.certificate);
    config.setPrivateKey(certificate.key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    config.setProtocol(QSsl::TlsV1_2OrLater);
    // The configuration is captured by reference, so this lambda must not be used after start()
    // returns.
    const auto makeServer = [this, &config] {
        auto* server = new QSslServer(this);
        server->setSslConfiguration(config);
        server->setHandshakeTimeout(10000);
        connect(server, &QSslServer::pendingConnectionAvailable, this,
                [this, server] { accept(server); });
        return server;
    };

    // "localhost" may resolve to ::1 first; then both addresses must be ours.
    const bool ipv6Required = localhostHasIpv6();
    // Both addresses need the same port number. With port 0, IPv4 might get 50123 while ::1 has it
    // taken; then both are given up and the system chooses again, up to 20 times. A fixed port
    // settles the matter in the first pass.
    for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
        QSslServer* ipv4 = makeServer();
        if (!ipv4->listen(QHostAddress::LocalHost, port)) {
            error_ = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                         .arg(port)
                         .arg(ipv4->errorString());
            delete ipv4;
            return false;
        }
        servers_.push_back(ipv4);
        const quint16 chosen = ipv4->serverPort();
        QSslServer* ipv6 = makeServer();
        if (ipv6->listen(QHostAddress::LocalHostIPv6, chosen)) {
            servers_.push_back(ipv6);
        } else {
            const bool inUse = ipv6->serverError() == QAbstractSocket::AddressInUseError;
            error_ = QStringLiteral("cannot listen on [::1]:%1: %2")
                         .arg(chosen)
                         .arg(ipv6->errorString());
            delete ipv6;
            if (inUse && port == 0) {
                stop(); // try another port free on both addresses
                continue;
            }
            // A port in use gets here only when the caller fixed it. Other failures, such as a
            // machine without IPv6, are accepted unless localhost resolves to ::1, where clients
            // would find nobody listening.
            if (inUse || ipv6Required) {
                stop();
                return false;
            }
        }
        port_ = chosen;
    }
    // Reached with 0 only when all attempts found the IPv6 port taken; error_ then holds the last
    // of those messages.
    if (port_ == 0)
        return false;
    error_.clear();
    caFile_ = certificate.certificateFile;
    // Both names lead to the same listeners, and only the Host header tells them apart. They must
    // stay lower case, since reply() lowers the header before comparing.
    state_->canvasHost = QStringLiteral("localhost:%1").arg(port_);
    state_->uploadHost = QStringLiteral("127.0.0.1:%1").arg(port_);
    return true;
}

// Servers are deleted at once, which frees the port. Connections go through deleteLater() because
// a slot on requestReceived may call this while answer() is still using its connection.
void CanvasSandbox::stop() {
    for (QSslServer* server : servers_)
        delete server;
    servers_.clear();
    for (HttpConnection* connection : findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly))
        connection->deleteLater();
    port_ = 0;
}

QString CanvasSandbox::errorString() const {
    return error_;
}

void CanvasSandbox::accept(QSslServer* server) {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (server->hasPendingConnections()) {
        QTcpSocket* socket = server->nextPendingConnection();
        auto* connection = new HttpConnection(socket, this);
        connect(connection, &HttpConnection::requestReceived, this, &CanvasSandbox::answer);
    }
}

// The request is recorded and announced before anything is decided, so hung and failed requests
// show up in requests() too.
void CanvasSandbox::answer(HttpConnection* connection, const RecordedRequest& request) {
    requests_.append(request);
    Q_EMIT requestReceived(request);
    // Any other method may change data. The count rises before the outcome is known, so a POST
    // that only meets an injected failure raises it as well.
    if (request.method != "GET" && request.method != "HEAD")
        ++state_->revision;

    // The storage host's refusal of a token outranks injected failures, so
    // that no test setup can hide a token that left the Canvas host.
    const bool tokenToStorage =
        request.host.compare(state_->uploadHost, Qt::CaseInsensitive) == 0 &&
        request.hasHeader("Authorization");
    Failure failure;
    // takeFailure() uses up one of the planned times, so it must not run when the token check
    // already rules a failure out.
    const bool failing = !tokenToStorage && takeFailure(request.path, failure);
    // No reply is ever sent and the connection stays open, leaving the client to its own timeout.
    if (failing && failure.hang)
        return;
    HttpReply answer;
    // Status 0 means the request is really handled, with all its effects, and only the reply is
    // delayed or damaged.
    if (failing && failure.status != 0) {
        answer.status = failure.status;
        answer.body = failure.body;
        answer.setHeader("Content-Type", guessContentType(failure.body));
    } else {
        answer = reply(request);
    }
    if (failing) {
        for (const auto& [name, value] : failure.headers)
            answer.setHeader(name, value);
        if (failure.brokenJson) {
            // [1,2,3] is cut to [1, and no longer parses. 12 is cut to 1, which does, so it goes
            // out as 1{" instead. An empty body stays empty.
            answer.body.truncate(answer.body.size() / 2);
            // Half of a JSON text is almost never JSON; make sure of it.
            if (nlohmann::json::accept(answer.body.constData(),
                                       answer.body.constData() + answer.body.size()))
                answer.body += "{\"";
        }
    }
    const auto ending = failing && failure.dropMidBody ? HttpConnection::Ending::DropMidBody
                                                       : HttpConnection::Ending::Complete;
    // The two add up: a latency of 200 and a failure delay of 300 give 500 ms.
    const int delay = latencyMs_ + (failing ? failure.delayMs : 0);
    if (delay > 0) {
        // The reply is already complete and captured by value, so data changed during the wait
        // does not alter it.
        delays_->after(std::chrono::milliseconds(delay), connection,
                       [connection, answer, ending] { connection->send(answer, ending); });
    } else {
        connection->send(answer, ending);
    }
}

// The port is part of the comparison: LOCALHOST:50123 matches localhost:50123, but plain localhost
// gets 421.
HttpReply CanvasSandbox::reply(const RecordedRequest& request) {
    const QString host = request.host.toLower();
    if (host.isEmpty())
        return HttpReply::text(400, "text/plain; charset=utf-8", "A Host header is required.\n");
    if (host == state_->canvasHost)
        return api_->handle(request);
    if (host == state_->uploadHost)
        return files_->handle(request);
    return HttpReply::text(421, "text/plain; charset=utf-8",
                           "This server answers for " + state_->canvasHost.toUtf8() + " and " +
                               state_->uploadHost.toUtf8() + " only.\n");
}

// The first matching entry wins, in the order they were added, so an endless one hides later ones
// for the same path. The pattern may match anywhere in the path unless it is anchored.
bool CanvasSandbox::takeFailure(const QString& path, Failure& failure) {
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (!it->pattern.match(path).hasMatch())
            continue;
        failure = it->failure;
        // A count of 2 drops to 1 and stays; at 0 the entry is erased, which is why the failure
        // was copied out first. Endless entries hold -1 and are never counted down.
        if (it->remaining > 0 && --it->remaining == 0)
            failures_.erase(it);
        return true;
    }
    return false;
}

quint16 CanvasSandbox::port() const {
    return port_;
}

QString CanvasSandbox::host() const {
    return state_->canvasHost;
}

QString CanvasSandbox::uploadHost() const {
    return state_->uploadHost;
}

QString CanvasSandbox::token() const {
    return tokenFor(QString::number(idOf(state_->data, "default_user_id")));
}

// Gives an empty string for an unknown user. Text that is not a number is looked up as id 0.
QString CanvasSandbox::tokenFor(const QString& userId) const {
    const Json* user = state_->user(userId.toLongLong());
    return user ? QString::fromStdString(textOf(*user, "token")) : QString();
}

QString CanvasSandbox::caFile() const {
    return caFile_;
}

// On failure the old data stays and error_ says why. On success, references into the old users or
// courses are no longer valid, and uploads begun before are dropped.
bool CanvasSandbox::loadData(const QString& jsonFile) {
    auto data = SeedLoader::load(jsonFile, QDateTime::currentDateTimeUtc(), &error_);
    if (!data)
        return false;
    state_->data = std::move(*data);
    ++state_->revision;
    state_->uploads.clear();
    return true;
}

// The revision rises at the call, not at the write, so call this afresh for each change instead of
// keeping the reference across requests.
nlohmann::ordered_json& CanvasSandbox::data() {
    // Whoever asks may change it.
    ++state_->revision;
    return state_->data;
}

// The new id is one above the highest in use, or 1 when there are no users. Adding to the list may
// move it, so pointers to users held from before must be fetched again.
qint64 CanvasSandbox::addUser(const QString& name) {
    Json& users = data()["users"];
    qint64 id = 0;
    for (const auto& user : users)
        id = std::max(id, idOf(user));
    ++id;
    const std::string full = name.toStdString();
    // "Ada Mary Lovelace" gives first name Ada, last name Lovelace and sortable name "Lovelace,
    // Ada". A single word such as "Plato" has no last name and sorts as itself.
    const QStringList parts = name.split(u' ', Qt::SkipEmptyParts);
    const std::string first = parts.isEmpty() ? full : parts.first().toStdString();
    const std::string last = parts.size() < 2 ? std::string() : parts.last().toStdString();
    users.push_back({{"id", id},
                     {"name", full},
                     {"sortable_name", last.empty() ? full : last + ", " + first},
                     {"short_name", full},
                     {"first_name", first},
                     {"last_name", last},
                     {"created_at", state_->nextTimestamp().toStdString()},
                     {"sis_user_id", nullptr},
                     {"token", SeedLoader::makeToken().toStdString()}});
    return id;
}

// Returns the enrollment's id, or 0 when the user or the section is unknown. The course is found
// through its section.
qint64 CanvasSandbox::enroll(qint64 sectionId, qint64 userId, const QString& role,
                             const QString& state) {
    if (!state_->user(userId))
        return 0;
    Json* course = nullptr;
    for (auto& candidate : data()["courses"]) {
        for (const auto& section : candidate["sections"])
            if (idOf(section) == sectionId)
                course = &candidate;
    }
    if (!course)
        return 0;
    Json& enrollments = (*course)["enrollments"];
    const std::string label = role.toStdString();
    const std::string now = state_->nextTimestamp().toStdString();
    qint64 id = 0;
    for (auto& enrollment : enrollments) {
        // The same user, section and role is one enrollment: its state changes while its id and
        // creation time stay. Another role in that section adds a second one.
        if (enrollment.value("user_id", qint64(0)) == userId &&
            enrollment.value("course_section_id", qint64(0)) == sectionId &&
            enrollment.value("role", std::string()) == label) {
            enrollment["enrollment_state"] = state.toStdString();
            enrollment["updated_at"] = now;
            return idOf(enrollment);
        }
    }
    // Ids are unique across courses: if one course goes up to 40 and another to 57, the next is
    // 58.
    for (const auto& candidate : data()["courses"])
        for (const auto& enrollment : candidate["enrollments"])
            id = std::max(id, idOf(enrollment));
    ++id;
    enrollments.push_back({{"id", id},
                           {"user_id", userId},
                           {"role", label},
                           {"enrollment_state", state.toStdString()},
                           {"course_section_id", sectionId},
                           {"created_at", now},
                           {"updated_at", now},
                           {"last_activity_at", nullptr},
                           {"total_activity_time", 0}});
    return id;
}

// A count of 3 hits the next three matching requests, 0 plans nothing, and any negative count
// lasts until clearFailures().
void CanvasSandbox::failNext(const QString& pathPattern, const Failure& failure, int times) {
    if (times == 0)
        return;
    failures_.push_back({QRegularExpression(pathPattern), failure, times < 0 ? -1 : times});
}

void CanvasSandbox::clearFailures() {
    failures_.clear();
}

// Applies to replies made from now on; those already waiting keep their delay.
void CanvasSandbox::setLatency(int ms) {
    latencyMs_ = std::max(0, ms);
}

void CanvasSandbox::setUploadMode(UploadMode mode) {
    state_->redirectUploads = mode == UploadMode::Redirect302;
}

// The caller gets its own list, which later requests and clearRequests() do not change.
QList<RecordedRequest> CanvasSandbox::requests() const {
    return requests_;
}

void CanvasSandbox::clearRequests() {
    requests_.clear();
}

// When several files share the name, the last in the list wins. An empty result can mean no such
// course, no such file or a file without content.
QByteArray CanvasSandbox::fileContent(qint64 courseId, const QString& displayName) const {
    const Json* course = state_->course(courseId);
    if (!course || !course->contains("files"))
        return {};
    const std::string name = displayName.toStdString();
    QByteArray content;
    for (const auto& file : (*course)["files"]) {
        if (textOf(file, "display_name") == name)
            content = CanvasJson::fileContent(file);
    }
    return content;
}

} // namespace velmora::sandbox

#pragma once

#include "failure.h"
#include "recorded_request.h"

#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

class QSslServer;
class QTemporaryDir;

namespace velmora::sandbox {

class CanvasApi;
class DelayLine;
class FileStore;
class HttpConnection;
class SandboxState;
struct HttpReply;

// A Canvas server on loopback, over HTTPS, that answers the calls the app
// makes with the shapes real Canvas sends. Two host names reach it on one
// port: the Canvas host "localhost:PORT" serves the API; the storage host
// "127.0.0.1:PORT" takes uploads and serves file bytes, and refuses any
// request that carries an "Authorization" header.
//
// Everything runs on the thread that owns the object; replies are delayed with
// timers, never by blocking.
class CanvasSandbox : public QObject {
    Q_OBJECT
public:
    enum class UploadMode {
        Created201,  // the upload answers 201 with a Location and the file's JSON
        Redirect302, // the upload redirects to a confirm address on the Canvas host
    };

    // Starts with the seed installed next to the sources (defaultSeedFile()).
    explicit CanvasSandbox(QObject* parent = nullptr);
    ~CanvasSandbox() override;

    // Makes the certificate and listens on loopback; port 0 takes a free one.
    bool start(quint16 port = 0);
    void stop();
    QString errorString() const;

    quint16 port() const;
    QString host() const;                          // "localhost:PORT"
    QString uploadHost() const;                    // "127.0.0.1:PORT"
    QString token() const;                         // the token of the default teacher
    QString tokenFor(const QString& userId) const; // empty for an unknown user
    // PEM file with the certificate to trust; made anew by every start() and
    // removed with the sandbox.
    QString caFile() const;

    static QString defaultSeedFile();
    // Replaces all data; false (data unchanged) when the file is not a seed.
    bool loadData(const QString& jsonFile);
    // The live data model; see seed_loader.h for its layout. Tests edit it freely.
    nlohmann::ordered_json& data();

    // A user with that name and no login, as an account admin adds one
    // (POST /api/v1/accounts/:id/users); gives the new user's id.
    qint64 addUser(const QString& name);
    // Enrolls the user in the section with the role (a role label) as
    // Canvas's section enrollments do (POST /api/v1/sections/:id/enrollments,
    // Course#enroll_user): an enrollment the user already has in that section
    // with that role takes the state again, else a new one is made; Canvas
    // makes one per user and section. Gives the enrollment's id, or 0 for a
    // section or user the data does not hold.
    qint64 enroll(qint64 sectionId, qint64 userId, const QString& role = "StudentEnrollment",
                  const QString& state = "active");

    // The next `times` requests whose path (without query) matches the pattern
    // (an unanchored regular expression) fail this way; times < 0: every one.
    // Rules are tried in the order given. A request that carries "Authorization"
    // to the storage host is refused all the same and uses up no rule.
    void failNext(const QString& pathPattern, const Failure& failure, int times = 1);
    void clearFailures();
    void setLatency(int ms); // delays every reply
    void setUploadMode(UploadMode mode);

    QList<RecordedRequest> requests() const; // everything received, in order
    void clearRequests();

    // The bytes of the course's current file of that name (empty when there is none).
    QByteArray fileContent(qint64 courseId, const QString& displayName) const;

Q_SIGNALS:
    // Emitted when a request has been read, before it is answered.
    void requestReceived(const velmora::sandbox::RecordedRequest& request);

private:
    struct FailureRule {
        QRegularExpression pattern;
        Failure failure;
        int remaining = 1;
    };

    void accept(QSslServer* server);
    void answer(HttpConnection* connection, const RecordedRequest& request);
public: HttpReply reply(const RecordedRequest& request); private:
    bool takeFailure(const QString& path, Failure& failure);

    std::unique_ptr<SandboxState> state_;
    std::unique_ptr<FileStore> files_;
    std::unique_ptr<CanvasApi> api_;
    DelayLine* delays_ = nullptr; // a child
    std::unique_ptr<QTemporaryDir> certificateDir_;
    std::vector<QSslServer*> servers_;
    QString caFile_;
    QString error_;
    quint16 port_ = 0;
    int latencyMs_ = 0;
    std::vector<FailureRule> failures_;
    QList<RecordedRequest> requests_;
};

} // namespace velmora::sandbox

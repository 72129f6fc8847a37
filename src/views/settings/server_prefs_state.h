#pragma once

#include "canvas/canvas_transport.h"
#include "canvas/request_gate.h"
#include "views/components/view_model.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>

namespace velmora {


// The server settings form: the values its fields open with, validation on
// submit, and the try of the entered host name and token against the server.
class ServerPrefsState : public QObject, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The application state's host name and token when the form was made
    // (empty where unknown).
    Q_PROPERTY(QString initialHostname READ initialHostname CONSTANT)
    Q_PROPERTY(QString initialToken READ initialToken CONSTANT)
    Q_PROPERTY(QString hostnameHint READ hostnameHint CONSTANT)
    Q_PROPERTY(QString tokenHint READ tokenHint CONSTANT)
    // Error texts under the fields, from the last submit until the field is
    // edited; empty when none.
    Q_PROPERTY(QString hostnameError READ hostnameError NOTIFY errorsChanged)
    Q_PROPERTY(QString tokenError READ tokenError NOTIFY errorsChanged)
    // Requests to Canvas at once, 1 to 6; taken on submit.
    Q_PROPERTY(int initialRequests READ initialRequests CONSTANT)
    Q_PROPERTY(int minRequests READ minRequests CONSTANT)
    Q_PROPERTY(int maxRequests READ maxRequests CONSTANT)
    // True while the values are being tried and stored.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Why the last try failed ("Host not found: …"), shown beneath
    // rejectedText; empty after a success and once a field is edited.
    Q_PROPERTY(QString rejectedReason READ rejectedReason NOTIFY rejectedReasonChanged)
    Q_PROPERTY(QString rejectedHeading READ rejectedHeading CONSTANT)
    // Whether new work in the user's queues is told on the desktop; applies
    // and is kept as soon as it is changed, not on submit.
    Q_PROPERTY(bool notifyNewWork READ notifyNewWork WRITE setNotifyNewWork NOTIFY
                   notifyNewWorkChanged)
public:
    static constexpr const char* rejectedText = "Either hostname or token is incorrect!";

    explicit ServerPrefsState(QObject* parent = nullptr);
    ~ServerPrefsState() override;

    QString initialHostname() const { return m_initialHostname; }
    QString initialToken() const { return m_initialToken; }
    QString hostnameHint() const;
    QString tokenHint() const;
    QString hostnameError() const { return m_hostnameError; }
    QString tokenError() const { return m_tokenError; }
    bool busy() const { return m_busy; }
    QString rejectedReason() const { return m_rejectedReason; }
    static QString rejectedHeading() { return QString::fromLatin1(rejectedText); }
    // What the failure of a try says beneath rejectedText: host not found,
    // connection refused, the secure connection failed, token refused (401),
    // another status, no answer in time, a reply that is not Canvas's.
    static QString reasonFor(std::exception_ptr error);
    int initialRequests() const { return m_initialRequests; }
    static int minRequests() { return RequestGate::minLimit; }
    static int maxRequests() { return RequestGate::maxLimit; }

    // The error text for a field's content, empty when it passes: a host as
    // AccessRules::canvasHost takes it, a token of one line of printable
    // characters. Blanks around either do not count.
    static QString validateHostname(const QString& text);
    static QString validateToken(const QString& text);

    // Validates both fields. When they pass, tries them (the host as
    // canvasHost gives it, the token trimmed) and stores them only when
    // Canvas accepts them: accepted() then; rejected() on any other reply or
    // an error, with rejectedReason saying why and the stored values left as
    // they were, or when they cannot be stored (the token error then says
    // why). Returns whether the fields passed.
    Q_INVOKABLE bool submit(const QString& hostname, const QString& token,
                            int requests = CanvasTransport::defaultRequestsInFlight);
    Q_INVOKABLE void clearHostnameError();
    bool notifyNewWork() const { return m_notifyNewWork; }
    // When the choice cannot be kept it applies all the same and
    // rejected() says so.
    void setNotifyNewWork(bool on);
    Q_INVOKABLE void clearTokenError();

Q_SIGNALS:
    void errorsChanged();
    void busyChanged();
    void rejectedReasonChanged();
    void notifyNewWorkChanged();
    void accepted();
    void rejected(const QString& message);

private:
    QCoro::Task<> storeAndTry();
    void setBusy(bool busy);
    void setRejectedReason(const QString& reason);

    QString m_initialHostname;
    QString m_initialToken;
    int m_initialRequests = CanvasTransport::defaultRequestsInFlight;
    int m_requests = CanvasTransport::defaultRequestsInFlight;
    QString m_hostnameError;
    QString m_tokenError;
    bool m_busy = false;
    bool m_notifyNewWork = true;
    QString m_rejectedReason;
    std::optional<QString> m_hostname;
    std::optional<QString> m_token;
};

} // namespace velmora

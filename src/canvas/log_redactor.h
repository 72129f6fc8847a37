#pragma once

#include <QLatin1String>
#include <QString>
#include <QUrl>

namespace velmora {

// A Qt message handler that takes the Canvas token out of every log line
// before the handler it replaced sees it: a safety net behind never logging
// request headers. Also writes addresses for the log without the query
// parameters that grant access on their own (signed download addresses).
class LogRedactor {
public:
    static constexpr QLatin1String secretMark{"[token]"};
    static constexpr QLatin1String valueMark{"[redacted]"};

    // Takes over from the current message handler and passes every message on
    // to it. Further calls do nothing. Safe from any thread.
    static void install();

    // The token to take out of messages from now on, trimmed, also when
    // percent-encoded (wholly or in part, in either hex case). Replaces the
    // previous one; a secret shorter than 4 characters clears it instead, as
    // redacting it would mangle ordinary text.
    static void setSecret(const QString& secret);
    static void clearSecret();

    // `url` as shown to people, without user name and password and with the
    // values of access-granting query (and fragment) parameters replaced by
    // valueMark, and so are path segments that grant access on their own: a
    // file's verifier in a storage path, an upload ticket.
    static QString redactedUrl(const QUrl& url);
};

} // namespace velmora

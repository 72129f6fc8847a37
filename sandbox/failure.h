#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace velmora::sandbox {

// A failure injected for matching requests (CanvasSandbox::failNext).
struct Failure {
    int status = 0;                               // 0: keep the normal status
    QByteArray body;                              // replaces the body when status != 0
    QList<QPair<QByteArray, QByteArray>> headers; // extra reply headers, replacing same-named ones
    bool brokenJson = false;                      // normal status, body cut into invalid JSON
    bool dropMidBody = false; // send the headers and half the body, then close the connection
    bool hang = false;        // never answer
    int delayMs = 0;          // answer after this delay (also usable alone)

    // Canvas's own replies for these cases.
    static Failure invalidToken();    // 401 "Invalid access token." with WWW-Authenticate
    static Failure unauthorized();    // 401 "user not authorized to perform that action"
    static Failure notFound();        // 404 "The specified resource does not exist."
    static Failure rateLimited();     // 403 "403 Forbidden (Rate Limit Exceeded)"
    static Failure tooManyRequests(); // 429, the newer throttling status
    static Failure serverError();     // 500 "An error occurred." with an error report id
    static Failure withStatus(int code, const QByteArray& jsonBody);
    static Failure brokenJsonBody();
    static Failure droppedMidBody();
    static Failure hanging();
    static Failure delayed(int ms);
};

} // namespace velmora::sandbox

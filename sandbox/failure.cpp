#include "failure.h"

namespace velmora::sandbox {

namespace {

const QByteArray jsonType = "application/json; charset=utf-8";

Failure throttled(int status) {
    Failure failure;
    failure.status = status;
    failure.body = QByteArray::number(status) +
                   (status == 429 ? " Too Many Requests" : " Forbidden") +
                   " (Rate Limit Exceeded)\n";
    failure.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                       {"X-Rate-Limit-Remaining", "0.0"},
                       {"X-Request-Cost", "0.1"}};
    return failure;
}

} // namespace

Failure Failure::invalidToken() {
    Failure failure = withStatus(401, R"({"errors":[{"message":"Invalid access token."}]})");
    failure.headers.append(
        {QByteArray("WWW-Authenticate"), QByteArray(R"(Bearer realm="canvas-lms")")});
    return failure;
}

Failure Failure::unauthorized() {
    return withStatus(401,
                      R"({"status":"unauthorized","errors":[{"message":"user not authorized to )"
                      R"(perform that action"}]})");
}

Failure Failure::notFound() {
    return withStatus(404, R"({"errors":[{"message":"The specified resource does not exist."}]})");
}

Failure Failure::rateLimited() {
    return throttled(403);
}

Failure Failure::tooManyRequests() {
    return throttled(429);
}

Failure Failure::serverError() {
    return withStatus(500,
                      R"({"errors":[{"message":"An error occurred."}],"error_report_id":48213})");
}

Failure Failure::withStatus(int code, const QByteArray& jsonBody) {
    Failure failure;
    failure.status = code;
    failure.body = jsonBody;
    failure.headers = {{"Content-Type", jsonType}};
    return failure;
}

Failure Failure::brokenJsonBody() {
    Failure failure;
    failure.brokenJson = true;
    return failure;
}

Failure Failure::droppedMidBody() {
    Failure failure;
    failure.dropMidBody = true;
    return failure;
}

Failure Failure::hanging() {
    Failure failure;
    failure.hang = true;
    return failure;
}

Failure Failure::delayed(int ms) {
    Failure failure;
    failure.delayMs = ms;
    return failure;
}

} // namespace velmora::sandbox

#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>
#include <utility>

namespace velmora {

// What the user is told when Canvas answers 401: the stored token was
// refused (mistyped, expired or revoked). Screens offer the settings page
// next to it.
inline constexpr const char* tokenRefusedText =
    "Canvas refused the access token: it may be mistyped, expired or revoked. Enter a new "
    "token in the settings";

// True when the failure is Canvas refusing the token (status 401).
bool isTokenRefused(std::exception_ptr error);

// What a snack bar says about a failed operation: the server's own message
// when it sent one, otherwise the error's description.
QString failureText(std::exception_ptr error);

// Runs the task to its end: nothing when it succeeded, else the text
// failureText gives for what it threw.
template <typename T> QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<T> task) {
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return std::nullopt;
    co_return failureText(error);
}

} // namespace velmora

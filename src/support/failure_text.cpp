/*
 * Turns an exception held by pointer into the sentence shown to the user. Both functions rethrow
 * the pointer inside a try block and let the catch clauses sort it by type, so it must not be
 * null: rethrowing a null exception_ptr is undefined. Clauses are tried from top to bottom, so one
 * for a base type has to stay below those for its derived types.
 */
#include "support/failure_text.h"

#include "json/format_error.h"
#include "canvas/canvas_errors.h"
#include "support/local_errors.h"

#include <QLocale>

namespace velmora {

bool isTokenRefused(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpError& e) {
        return e.status() == 401;
    } catch (...) {
        return false;
    }
}

QString failureText(std::exception_ptr error) {
    if (isTokenRefused(error))
        return QString::fromLatin1(tokenRefusedText);
    try {
        std::rethrow_exception(error);
    } catch (const NoCredentials&) {
        return QStringLiteral("no Canvas server or token is set");
    } catch (const HttpError& e) {
        if (e.message().isEmpty())
            return QStringLiteral("the server answered with status %1").arg(e.status());
        return QStringLiteral("the server answered with status %1: %2")
            .arg(e.status())
            .arg(e.message());
    } catch (const ReplyTooLarge& e) {
        return QStringLiteral("the server's reply was too large (more than %1)")
            .arg(QLocale::c().formattedDataSize(e.limit(), 0, QLocale::DataSizeTraditionalFormat));
    } catch (const TimeoutError&) {
        return QStringLiteral("the server did not answer in time");
    } catch (const NetworkError& e) {
        return QStringLiteral("the server cannot be reached (%1)")
            .arg(QString::fromStdString(e.what()));
    } catch (const FormatError& e) {
        return QStringLiteral("the server's reply cannot be read (%1)")
            .arg(QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        // Local failures without a clause of their own, such as KeychainError and StorageError,
        // end here with the description they were built with.
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("an unknown error");
    }
}

} // namespace velmora

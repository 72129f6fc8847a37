/*
 * Builds the local error types; each passes its text to std::runtime_error, so that what() gives
 * it back as UTF-8.
 */
#include "support/local_errors.h"

namespace velmora {

NoCredentials::NoCredentials()
    : std::runtime_error("no Canvas host name or token") {}

KeychainError::KeychainError(int code, const QString& description)
    : std::runtime_error(description.toStdString())
    , m_code(code) {}

StorageError::StorageError(const QString& description)
    : std::runtime_error(description.toStdString()) {}

} // namespace velmora

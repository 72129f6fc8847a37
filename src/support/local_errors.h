#pragma once

#include <QString>
#include <stdexcept>

namespace velmora {

// Failures on this computer rather than Canvas's: what is configured here,
// the keyring, local files.

// A request was attempted while the Canvas host or the token is unknown.
// Nothing has been sent.
class NoCredentials : public std::runtime_error {
public:
    NoCredentials();
};

// The secure credential store failed or cannot be reached. Nothing was stored
// elsewhere in its place.
class KeychainError : public std::runtime_error {
public:
    // `code` is the QKeychain::Error value.
    KeychainError(int code, const QString& description);

    int code() const { return m_code; }

private:
    int m_code;
};

// A local file or the settings store could not be written.
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const QString& description);
};

} // namespace velmora

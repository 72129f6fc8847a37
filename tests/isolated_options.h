#pragma once

// The options of an application state whose stores are its own: a settings
// file in `root`, the data directory `dataDirectory` and the keyring service
// `service`, trusting the certificate in `caFile` (the system's when empty).

#include "app/server_info_notifier.h"

#include <QString>

namespace velmora::test {

inline ServerInfoNotifier::Options isolatedOptions(const QString& root, const QString& dataDirectory,
                                                   const QString& service,
                                                   const QString& caFile = {}) {
    ServerInfoNotifier::Options options;
    options.keychainService = service;
    options.settingsFile = root + QStringLiteral("/settings.ini");
    options.dataDirectory = dataDirectory;
    options.transport.caFile = caFile;
    return options;
}

} // namespace velmora::test

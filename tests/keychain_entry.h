#pragma once

// Test helpers around the token's keyring entry: every test run uses a
// service name of its own and removes it afterwards.

#include "app/server_info_notifier.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QString>
#include <qt6keychain/keychain.h>

namespace velmora::test {

inline QCoro::Task<> deleteKeychainEntry(QString service) {
    QKeychain::DeletePasswordJob job(service);
    job.setAutoDelete(false);
    job.setKey(QLatin1String(ServerInfoNotifier::tokenKey));
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace velmora::test

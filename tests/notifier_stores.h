#pragma once

// The stores of one test case's application state: a temporary directory for
// its settings file and data directory, and a keyring service of its own,
// removed again when the case ends.

#include "await_task.h"
#include "isolated_options.h"
#include "keychain_entry.h"
#include "app/server_info_notifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

namespace velmora::test {

class NotifierStores {
public:
    // `name` starts the keyring service names.
    explicit NotifierStores(QString name)
        : m_name(std::move(name)) {}

    // New, empty stores for the next case; false when there is no temporary
    // directory.
    bool renew() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_service = QStringLiteral("%1-%2-%3")
                        .arg(m_name)
                        .arg(QCoreApplication::applicationPid())
                        .arg(++m_serial);
        return m_dir->isValid();
    }

    // Removes the keyring entry and the directory. The notifier must be gone.
    void remove() {
        awaitTask(deleteKeychainEntry(m_service));
        m_dir.reset();
    }

    // A notifier over these stores, trusting the certificate in `caFile`,
    // that has read `prefs` as its preferences file (no file when empty);
    // null when it could not start.
    std::unique_ptr<ServerInfoNotifier> start(const QByteArray& prefs,
                                              const QString& caFile) const {
        const QString data = m_dir->path() + "/data";
        QDir().mkpath(data);
        if (!prefs.isEmpty()) {
            QFile file(data + "/preferences.json");
            if (!file.open(QIODevice::WriteOnly) || file.write(prefs) != prefs.size())
                return nullptr;
        }
        auto notifier = std::make_unique<ServerInfoNotifier>(
            isolatedOptions(m_dir->path(), data, m_service, caFile));
        QSignalSpy loaded(notifier.get(), &ServerInfoNotifier::changed);
        if (!loaded.wait(10000))
            return nullptr;
        return notifier;
    }

private:
    QString m_name;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_service;
    int m_serial = 0;
};

} // namespace velmora::test

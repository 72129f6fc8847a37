#pragma once

#include <QObject>
#include <QString>
#include <chrono>

class QLocalServer;

namespace velmora {

// One running copy of the application per user and profile. Two copies on
// one data directory would each write the kept files from their own memory
// and lose what the other changed, so the first copy holds an exclusive lock
// on "velmora.lock" in the data directory for as long as it runs (the system
// lets go of it when the process ends, however it ends) and listens on a
// local socket private to the user and the data directory. A later start
// finds the lock taken, asks the running copy to show its window and exits
// before it reads or writes anything kept.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    static constexpr const char* lockFileName = "velmora.lock";

    // `dataDirectory` is the profile's data directory; nothing is done yet.
    explicit SingleInstanceGuard(QString dataDirectory, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when this is the first copy: the lock is taken and held until the
    // guard goes, and the socket listens (when it cannot, the lock alone
    // still keeps other copies out). False when another copy holds the lock.
    // A data directory that cannot hold the lock (read-only, missing) counts
    // as first: nothing can be written there either. A symbolic link at the
    // lock's place is replaced by the file.
    bool claim();
    // Asks the copy that holds the lock to bring its window to the front,
    // trying for up to `wait` while it is still starting; false when it
    // could not be told.
    bool activateRunning(std::chrono::milliseconds wait = std::chrono::seconds(5)) const;

    // The local socket's path: in $XDG_RUNTIME_DIR (the user's own), else in
    // the temporary directory with the user id in its name; the data
    // directory's hash tells profiles apart.
    static QString serverName(const QString& dataDirectory);

Q_SIGNALS:
    // A later start asked for the window.
    void activationRequested();

private:
    void listen();

    QString m_dataDirectory;
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};

} // namespace velmora

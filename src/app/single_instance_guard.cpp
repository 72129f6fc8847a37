#include "app/single_instance_guard.h"

#include "support/atomic_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtGlobal>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// What a later start sends; the running copy hangs up once it has read it.
constexpr char activateMessage[] = "activate\n";

int openLockFile(const QByteArray& path) {
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ELOOP) {
        // A link planted at the lock's place: the lock must be our own file.
        if (::unlink(path.constData()) == 0)
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
    }
    // flock() takes a descriptor opened for reading as well: a read-only
    // directory still has its lock.
    if (fd < 0 && (errno == EROFS || errno == EACCES))
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QString dataDirectory, QObject* parent)
    : QObject(parent)
    , m_dataDirectory(std::move(dataDirectory)) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstanceGuard::serverName(const QString& dataDirectory) {
    const QString canonical = QFileInfo(dataDirectory).absoluteFilePath();
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(canonical)),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const QString name =
        QStringLiteral("velmora-%1-%2").arg(::geteuid()).arg(QString::fromLatin1(hash));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder =
        !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    return folder + QLatin1Char('/') + name;
}

bool SingleInstanceGuard::claim() {
    if (m_lockFd >= 0)
        return true;
    try {
        AtomicFile::makePrivateDirectory(m_dataDirectory);
    } catch (const std::exception& error) {
        qWarning("cannot tell whether Velmora runs already: %s", error.what());
        return true;
    }
    const QByteArray path =
        QFile::encodeName(m_dataDirectory + QLatin1Char('/') + QLatin1String(lockFileName));
    const int fd = openLockFile(path);
    if (fd < 0) {
        qWarning("cannot tell whether Velmora runs already: cannot open %s: %s",
                 path.constData(), qPrintable(qt_error_string(errno)));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int problem = errno;
        ::close(fd);
        if (problem == EWOULDBLOCK)
            return false;
        qWarning("cannot tell whether Velmora runs already: cannot lock %s: %s",
                 path.constData(), qPrintable(qt_error_string(problem)));
        return true;
    }
    m_lockFd = fd;
    listen();
    return true;
}

void SingleInstanceGuard::listen() {
    const QString name = serverName(m_dataDirectory);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // With the lock held nobody else listens on this name: a socket file
    // there is left from a copy that ended without closing it.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        qWarning("a second start of Velmora cannot bring this window to the front: %s",
                 qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->bytesAvailable() > 64) {
                    socket->abort();
                    return;
                }
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == activateMessage)
                    Q_EMIT activationRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstanceGuard::activateRunning(std::chrono::milliseconds wait) const {
    const QString name = serverName(m_dataDirectory);
    QDeadlineTimer deadline(wait);
    // The running copy may hold the lock a moment before it listens.
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            socket.write(activateMessage);
            socket.flush();
            // The running copy hangs up once it has read the request.
            return socket.state() == QLocalSocket::UnconnectedState ||
                   socket.waitForDisconnected(int(std::max<qint64>(deadline.remainingTime(), 1)));
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

} // namespace velmora

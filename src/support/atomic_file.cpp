#include "support/atomic_file.h"

#include "support/local_errors.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

bool writeAll(int fd, const QByteArray& content) {
    const char* data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

void AtomicFile::write(const QString& path, const QByteArray& content) {
    const auto failed = [&path](const QString& problem) {
        return StorageError(QStringLiteral("cannot write %1: %2").arg(path, problem));
    };
    // Not QSaveFile: it follows a link at the path, writes the link's target
    // and gives the new file the target's mode. Here the new content goes to
    // a temporary file next to the path, created 0600 by mkostemp (never
    // through a link), and rename() puts it in the place of whatever stands
    // at the path, a link included. The temporary name is the path plus a dot
    // and six characters, which CredentialStore clears after a cut-off save.
    const QByteArray name = QFile::encodeName(path);
    struct stat existing {};
    if (::lstat(name.constData(), &existing) == 0 && S_ISDIR(existing.st_mode))
        throw failed(QStringLiteral("a directory stands in its place"));
    QByteArray temporary = name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw failed(qt_error_string(errno));
    bool placed = false;
    const auto cleanUp = qScopeGuard([&] {
        if (!placed)
            ::unlink(temporary.constData());
    });
    // The data reaches the disk before the rename: after a crash the path
    // holds the old content or the new, never a short file.
    QString problem;
    if (::fchmod(fd, 0600) != 0 || !writeAll(fd, content) || ::fsync(fd) != 0)
        problem = qt_error_string(errno);
    if (::close(fd) != 0 && problem.isEmpty())
        problem = qt_error_string(errno);
    if (problem.isEmpty() && ::rename(temporary.constData(), name.constData()) != 0)
        problem = qt_error_string(errno);
    if (!problem.isEmpty())
        throw failed(problem);
    placed = true;
}

void AtomicFile::makePrivateDirectory(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        // Parents are shared places (~/.local/share): they get the usual mode.
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            QDir().mkpath(path.left(slash));
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            throw StorageError(QStringLiteral("cannot create the directory %1: %2")
                                   .arg(path, qt_error_string(errno)));
        if (::stat(name.constData(), &info) != 0)
            throw StorageError(QStringLiteral("cannot create the directory %1").arg(path));
    }
    if (!S_ISDIR(info.st_mode))
        throw StorageError(
            QStringLiteral("cannot create the directory %1: a file stands in its place").arg(path));
    // Directories of earlier versions were made 0755.
    if ((info.st_mode & 077) != 0 && info.st_uid == ::geteuid())
        ::chmod(name.constData(), info.st_mode & 0700);
}

} // namespace velmora

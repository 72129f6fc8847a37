#include "atomic_file.h"

#include "canvas_errors.h"

#include <QSaveFile>
#include <cerrno>
#include <unistd.h>

namespace velmora {

void AtomicFile::write(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    // QSaveFile::commit() does not notice when flushing its buffer fails (on a
    // full disk the old file is then replaced by an empty one), so the data
    // is flushed and synced first; without a commit the old file stays.
    QString problem;
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush())
        problem = file.errorString();
    else if (::fsync(file.handle()) != 0)
        problem = qt_error_string(errno);
    else if (!file.commit())
        problem = file.errorString();
    if (!problem.isEmpty())
        throw StorageError(QStringLiteral("cannot write %1: %2").arg(path, problem));
}

} // namespace velmora

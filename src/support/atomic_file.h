#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

// Whole-file writes that either replace the file with all of the new content
// or leave the old one as it was. Every file written here is readable and
// writable by the user only (0600), whatever the umask and whatever the mode
// of the file it replaces, and the write never goes through a symbolic link:
// a link standing at the path is replaced by the file, its target is left
// alone.
class AtomicFile {
public:
    // Throws StorageError naming the path and the reason.
    static void write(const QString& path, const QByteArray& content);
    // Creates the directory as 0700 (missing parents with the usual mode), or
    // narrows an existing one to 0700 (best effort: a directory of another owner stays
    // as it is). Throws StorageError when there is no directory at the end.
    static void makePrivateDirectory(const QString& path);
};

} // namespace velmora

#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

// Whole-file writes that either replace the file with all of the new content
// or leave the old one as it was.
class AtomicFile {
public:
    // Throws StorageError naming the path and the reason.
    static void write(const QString& path, const QByteArray& content);
};

} // namespace velmora

/*
 * Finds or creates the user's documents folder and builds file names in it from a course's name,
 * falling back to its id.
 */
#include "views/report/documents_folder.h"

#include "course/course_info.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringBuilder>

namespace velmora {

namespace {

// A file name from a course's name: characters that some file systems
// refuse become dashes.
QString fileNameFrom(const QString& name) {
    QString safe;
    safe.reserve(name.size());
    // Control characters go the same way: "CS/101: Intro" becomes "CS-101- Intro".
    for (const QChar c : name)
        safe += c < u' ' || QStringView(u"/\\:*?\"<>|").contains(c) ? u'-' : c;
    // A name of blanks alone ends up empty here, which makes fileFor() use the course id.
    return safe.trimmed();
}

} // namespace

QUrl DocumentsFolder::url() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // mkpath() also succeeds when the folder is already there.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return QUrl::fromLocalFile(folder);
}

QUrl DocumentsFolder::fileFor(const CourseInfo* course, const QString& courseId,
                              const QString& ending) {
    const QUrl folder = url();
    if (folder.isEmpty())
        return {};
    QString name = course ? fileNameFrom(QString::fromStdString(course->name())) : QString();
    if (name.isEmpty())
        name = QStringLiteral("Course ") % fileNameFrom(courseId);
    return QUrl::fromLocalFile(folder.toLocalFile() % u'/' % name % ending);
}

} // namespace velmora

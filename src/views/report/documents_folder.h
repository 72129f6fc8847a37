#pragma once

#include <QString>
#include <QUrl>

namespace velmora {

class CourseInfo;

// The user's documents folder, where the CSV export and the report are
// proposed, and the names proposed in it.
class DocumentsFolder {
public:
    // The folder, created when missing; an empty URL when there is none and
    // none can be made.
    static QUrl url();
    // "COURSE NAME" + `ending` in the folder ("Course ID" while the course
    // has no name), with the characters some file systems refuse made
    // dashes; an empty URL when there is no folder.
    static QUrl fileFor(const CourseInfo* course, const QString& courseId, const QString& ending);
};

} // namespace velmora

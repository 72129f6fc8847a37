/*
 * Joins prefix, id and tail without escaping, so "7" and "/files" give "/api/v1/courses/7/files".
 */
#include "canvas/course_path.h"

namespace velmora {

QString coursePath(const std::string& courseId, const char* tail) {
    return QStringLiteral("/api/v1/courses/") + QString::fromStdString(courseId) +
           QLatin1String(tail);
}

} // namespace velmora

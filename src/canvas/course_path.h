#pragma once

#include <QString>
#include <string>

namespace velmora {

// The path of a course's resource in Canvas's API: "/api/v1/courses/<id>"
// followed by `tail` ("/files", "/students/submissions", ...).
QString coursePath(const std::string& courseId, const char* tail);

} // namespace velmora

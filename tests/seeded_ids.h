#pragma once

// The ids of the sandbox's seed (sandbox/data/canvas_seed.json) that the
// tests name: its courses, its staff and one of its students.

#include <QString>

namespace velmora::test::seeded {

// "Software Engineering 2026": staff, students, groups and ungraded work.
inline const QString courseId = QStringLiteral("31207");
inline const QString courseName = QStringLiteral("Software Engineering 2026");
// "Research Methods Seminar": a small second course.
inline const QString smallCourseId = QStringLiteral("31188");

// Beatriz Mueller, the user of the sandbox's default token.
inline const QString me = QStringLiteral("50412");
// Thea Wagner, a teaching assistant.
inline const QString thea = QStringLiteral("50424");
// Esther Abara, the fifth staff member.
inline const QString esther = QStringLiteral("50429");
// Elena Rossi, a student.
inline const QString elena = QStringLiteral("50441");

} // namespace velmora::test::seeded

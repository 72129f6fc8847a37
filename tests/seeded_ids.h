#pragma once

// The ids of the sandbox's seed (sandbox/data/canvas_seed.json) that the
// tests name: its courses, its staff, one of its students and some of its
// assignments. `text` holds the same ids as plain text for the layers that
// take std::string, and `number` the same ids as numbers.

#include <QString>

namespace velmora::test::seeded {

namespace text {
inline constexpr const char* courseId = "31207";
inline constexpr const char* smallCourseId = "31188";
inline constexpr const char* me = "50412";
inline constexpr const char* thea = "50424";
inline constexpr const char* esther = "50429";
inline constexpr const char* elena = "50441";

// Assignments of "Software Engineering 2026".
// "Homework 1: Requirements", graded by points.
inline constexpr const char* homework1 = "183301";
// "Homework 4: Design Patterns", online text entry.
inline constexpr const char* homework4 = "183310";
// "Lab 4: Profiling", pass/fail.
inline constexpr const char* lab4 = "183348";

// "Advanced Statistics", a course Beatriz takes as a student.
inline constexpr const char* statisticsCourseId = "30954";
// The files folder of "Software Engineering 2026".
inline constexpr const char* courseFilesFolderId = "512201";
// Its "velmora_config.json", and "Velmora_Config.json" beside it.
inline constexpr const char* configFileId = "3310066";
inline constexpr const char* otherConfigFileId = "3310027";
// "Team 01 Aurora" of "Project Teams", and "Lab Group A" of "Lab Groups".
inline constexpr const char* teamAurora = "70230";
inline constexpr const char* labGroupA = "70260";
} // namespace text

// The same ids as the numbers the sandbox's own interface and its JSON take.
namespace number {
inline constexpr qint64 courseId = 31207;
inline constexpr qint64 smallCourseId = 31188;
inline constexpr qint64 me = 50412;
inline constexpr qint64 thea = 50424;
inline constexpr qint64 esther = 50429;
inline constexpr qint64 elena = 50441;
inline constexpr qint64 homework1 = 183301;
// "Homework 2: Use Cases".
inline constexpr qint64 homework2 = 183304;
inline constexpr qint64 statisticsCourseId = 30954;
inline constexpr qint64 courseFilesFolderId = 512201;
inline constexpr qint64 configFileId = 3310066;
inline constexpr qint64 otherConfigFileId = 3310027;
inline constexpr qint64 teamAurora = 70230;
inline constexpr qint64 labGroupA = 70260;
} // namespace number

// "Software Engineering 2026": staff, students, groups and ungraded work.
inline const QString courseId = QString::fromLatin1(text::courseId);
inline const QString courseName = QStringLiteral("Software Engineering 2026");
// "Research Methods Seminar": a small second course.
inline const QString smallCourseId = QString::fromLatin1(text::smallCourseId);

// Beatriz Mueller, the user of the sandbox's default token.
inline const QString me = QString::fromLatin1(text::me);
// Thea Wagner, a teaching assistant.
inline const QString thea = QString::fromLatin1(text::thea);
// Esther Abara, the fifth staff member.
inline const QString esther = QString::fromLatin1(text::esther);
// Elena Rossi, a student.
inline const QString elena = QString::fromLatin1(text::elena);

} // namespace velmora::test::seeded

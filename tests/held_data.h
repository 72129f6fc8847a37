#pragma once

// Everything a load holds for a course as lines of text, down to each group's
// members and each configuration entry, so a test can tell that a failed load
// changed nothing.

#include "course/course_info.h"

#include <QStringList>

namespace velmora::test {

inline QStringList heldData(const CourseInfo& info) {
    QStringList out;
    const auto sectionsOf = [&info](const std::string& userId) {
        QStringList sections;
        for (const std::string& id : info.sectionsOf(userId))
            sections << QString::fromStdString(id);
        return sections.join(',');
    };
    for (const auto& enrollment : info.students())
        out << "student " + QString::fromStdString(enrollment->userId) + " in " +
                   sectionsOf(enrollment->userId);
    for (const auto& enrollment : info.staff())
        out << "staff " + QString::fromStdString(enrollment->userId) + " in " +
                   sectionsOf(enrollment->userId);
    for (const SectionPtr& section : info.sections())
        out << "section " + QString::fromStdString(section->id + " " + section->name);
    for (const GroupPtr& group : info.groups()) {
        QStringList members;
        for (const std::string& id : group->memberIds)
            members << QString::fromStdString(id);
        out << "group " + QString::fromStdString(group->id) + ": " + members.join(',');
    }
    for (const auto& [id, assignment] : info.assignmentsById())
        out << "assignment " + QString::fromStdString(id);
    for (const SubmissionPtr& submission : info.ungradedSubmissions())
        out << "ungraded " + QString::fromStdString(submission->id);
    out << "config " + QString::fromStdString(info.configFile().toText());
    return out;
}

} // namespace velmora::test

#include "views/grading/students_tree_model.h"

#include "views/components/display_text.h"
#include "app/server_info_notifier.h"

#include <unordered_map>

namespace velmora {

StudentsTreeModel::StudentsTreeModel(QObject* parent)
    : ClaimTreeModel(Entries::students, parent) {}

StudentsTreeModel::~StudentsTreeModel() = default;

QString StudentsTreeModel::headingFor(int count) const {
    return QStringLiteral("Students (") + QString::number(count) + QStringLiteral(")");
}

int StudentsTreeModel::build(const CourseInfo* course, std::vector<Node>& nodes) const {
    if (!course)
        return 0;
    const IdMap<EnrollmentPtr>& students = course->studentsById();

    // The groups of each member, in the order of the course's group map.
    std::unordered_map<std::string_view, std::vector<const Group*>> groupsOf;
    groupsOf.reserve(students.size());
    for (const auto& [groupId, group] : course->groupsById())
        for (const std::string& memberId : group->memberIds) {
            std::vector<const Group*>& list = groupsOf[memberId];
            if (list.empty() || list.back() != group.get())
                list.push_back(group.get());
        }

    const IdMap<StudentGrading>& claims = course->configFile().students;
    nodes.reserve(students.size() * 3);
    for (const auto& [key, enrollment] : students) {
        const std::string& userId = enrollment->user ? enrollment->user->id : enrollment->userId;
        const QString id = QString::fromStdString(userId);
        const auto claim = claims.find(userId);
        const std::optional<std::string> graderId =
            claim == claims.end() ? std::nullopt : claim->second.graderId;

        Node student;
        student.key = QString::fromStdString(enrollment->userId);
        student.kind = QStringLiteral("student");
        if (const UserPtr& user = enrollment->user)
            student.text = withDetail(QString::fromStdString(user->name),
                                      QString::fromStdString(user->shownLogin()));
        else
            student.text = student.key;
        student.targetId = id;
        student.graderId = graderId;
        // Found by name, login, SIS id and the names of the student's groups.
        QStringList found{student.text};
        if (const UserPtr& user = enrollment->user) {
            found << QString::fromStdString(user->shownSisId());
            student.sortName = folded(QString::fromStdString(
                user->sortableName.empty() ? user->name : user->sortableName));
        }
        if (const auto groups = groupsOf.find(userId); groups != groupsOf.end())
            for (const Group* group : groups->second)
                found << QString::fromStdString(group->name);
        student.searchText = folded(found.join(QChar(0x1f)));
        if (graderId)
            student.graderName = graderSortName(*course, *graderId);
        nodes.push_back(student);

        if (const auto groups = groupsOf.find(userId); groups != groupsOf.end()) {
            QString line = QStringLiteral("groups:");
            for (const Group* group : groups->second)
                line += QLatin1Char(' ') + QString::fromStdString(group->name);
            Node child;
            child.key = student.key + QStringLiteral("_groups");
            child.kind = QStringLiteral("groups");
            child.text = line;
            child.targetId = id;
            child.graderId = graderId;
            child.depth = 1;
            nodes.push_back(std::move(child));
        }
        if (graderId) {
            Node child;
            child.key = student.key + QStringLiteral("_grader");
            child.kind = QStringLiteral("grader");
            child.text = gradedBy(*course, *graderId);
            child.targetId = id;
            child.graderId = graderId;
            child.depth = 1;
            nodes.push_back(std::move(child));
        }
    }
    return int(students.size());
}

} // namespace velmora

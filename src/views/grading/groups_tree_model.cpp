#include "views/grading/groups_tree_model.h"

#include "app/server_info_notifier.h"

namespace velmora {

GroupsTreeModel::GroupsTreeModel(QObject* parent)
    : ClaimTreeModel(Entries::groups, parent) {}

GroupsTreeModel::~GroupsTreeModel() = default;

QString GroupsTreeModel::headingFor(int count) const {
    return QStringLiteral("Student Groups (") + QString::number(count) + QStringLiteral(")");
}

int GroupsTreeModel::build(const CourseInfo* course, std::vector<Node>& nodes) const {
    if (!course)
        return 0;
    const IdMap<GroupPtr>& groups = course->groupsById();
    const IdMap<GroupGrading>& claims = course->configFile().groups;
    for (const auto& [key, group] : groups) {
        if (group->membersCount == 0)
            continue;
        const auto claim = claims.find(group->id);
        const std::optional<std::string> graderId =
            claim == claims.end() ? std::nullopt : claim->second.graderId;
        const QString id = QString::fromStdString(group->id);

        Node node;
        node.key = id;
        node.kind = QStringLiteral("group");
        node.text = QString::fromStdString(group->name) + QStringLiteral(" (") +
                    QString::number(group->membersCount) + QStringLiteral(" members)");
        if (graderId)
            node.detail = gradedBy(*course, *graderId);
        node.targetId = id;
        node.graderId = graderId;
        nodes.push_back(std::move(node));

        for (const std::string& memberId : group->memberIds) {
            const EnrollmentPtr student = course->student(memberId);
            const bool named = student && student->user && !student->user->name.empty();
            Node member;
            member.key = QString::fromStdString(memberId);
            member.kind = QStringLiteral("member");
            member.text = named ? QString::fromStdString(student->user->name) : member.key;
            member.targetId = id;
            member.graderId = graderId;
            member.depth = 1;
            nodes.push_back(std::move(member));
        }
    }
    return int(groups.size());
}

} // namespace velmora

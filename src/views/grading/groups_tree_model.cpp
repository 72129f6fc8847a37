/*
 * Turns the groups of one group set into tree nodes. The user's choice is kept as an id, and
 * shownOf() settles which set shows for the course at hand; build() and built() both ask it, so
 * the nodes and the groupSet property agree. build() lists a group's node directly followed by its
 * members' nodes, and depth tells the two apart.
 */
#include "views/grading/groups_tree_model.h"

#include "app/server_info_notifier.h"

namespace velmora {

GroupsTreeModel::GroupsTreeModel(QObject* parent)
    : ClaimTreeModel(Entries::groups, parent) {}

GroupsTreeModel::~GroupsTreeModel() = default;

// Compares with the choice, not with the set shown, so picking the set that already shows by
// default still pins it. The property's signal comes from built(), once the shown set is known.
void GroupsTreeModel::setGroupSet(const QString& id) {
    if (m_chosenSet == id)
        return;
    m_chosenSet = id;
    sync();
}

// A choice the course lacks is passed over but stays in m_chosenSet, so it applies again as soon
// as a course has that set. Without sets the result is empty.
QString GroupsTreeModel::shownOf(const std::vector<CourseInfo::GroupSet>& sets) const {
    for (const CourseInfo::GroupSet& set : sets)
        if (m_chosenSet && QString::fromStdString(set.id) == *m_chosenSet)
            return *m_chosenSet;
    return sets.empty() ? QString() : QString::fromStdString(sets.front().id);
}

void GroupsTreeModel::built(const CourseInfo* course) {
    const std::vector<CourseInfo::GroupSet> sets =
        course ? course->groupSets() : std::vector<CourseInfo::GroupSet>();
    QVariantList list;
    for (const CourseInfo::GroupSet& set : sets)
        list.append(QVariantMap{{QStringLiteral("id"), QString::fromStdString(set.id)},
                                {QStringLiteral("name"), QString::fromStdString(set.name)},
                                {QStringLiteral("groups"), set.groups}});
    const QString shown = shownOf(sets);
    // One signal serves both properties, and it is sent after both members are in place, so a
    // handler reads a matching pair.
    if (list != m_setList || shown != m_shownSet) {
        m_setList = std::move(list);
        m_shownSet = shown;
        Q_EMIT groupSetsChanged();
    }
}

QString GroupsTreeModel::headingFor(int count) const {
    return QStringLiteral("Student Groups (") + QString::number(count) + QStringLiteral(")");
}

int GroupsTreeModel::build(const CourseInfo* course, std::vector<Node>& nodes) const {
    if (!course)
        return 0;
    const IdMap<GroupPtr>& groups = course->groupsById();
    const IdMap<GroupGrading>& claims = course->configFile().groups;
    const std::string shownSet = shownOf(course->groupSets()).toStdString();
    for (const auto& [key, group] : groups) {
        if (group->membersCount == 0 || CourseInfo::groupSetOf(*group) != shownSet)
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
        node.sortName = folded(QString::fromStdString(group->name));
        if (graderId)
            node.graderName = graderSortName(*course, *graderId);
        // Kept as an index because adding the members below can reallocate `nodes`, which would
        // break a reference to the group's node.
        const size_t at = nodes.size();
        nodes.push_back(std::move(node));
        // Found by its name and its members' names, logins and SIS ids.
        QStringList found{QString::fromStdString(group->name)};

        for (const std::string& memberId : group->memberIds) {
            const EnrollmentPtr student = course->student(memberId);
            const bool named = student && student->user && !student->user->name.empty();
            Node member;
            member.key = QString::fromStdString(memberId);
            member.kind = QStringLiteral("member");
            member.text = named ? QString::fromStdString(student->user->name) : member.key;
            found << member.text;
            if (named)
                found << QString::fromStdString(student->user->shownLogin())
                      << QString::fromStdString(student->user->shownSisId());
            // Members carry the group's id and grader, since the claim belongs to the group and
            // not to the student.
            member.targetId = id;
            member.graderId = graderId;
            member.depth = 1;
            nodes.push_back(std::move(member));
        }
        // Set last, when the members' names are known. The separator keeps the end of one name and
        // the start of the next from reading as one text.
        nodes[at].searchText = folded(found.join(QChar(0x1f)));
    }
    // Counts all groups of the course, including those skipped above, so it can exceed the number
    // of group nodes.
    return int(groups.size());
}

} // namespace velmora

/*
 * Turns a course's students into tree nodes and narrows them to a section. build() first inverts
 * the group map into groups per member, then writes each student's node followed by up to two
 * child lines, for the groups and the grader. It also stores the section ids on the node, which
 * narrowedIn() later compares with the chosen section. built() keeps the section choices in step
 * with the course and drops a chosen section that is no longer among them.
 */
#include "views/grading/students_tree_model.h"

#include "views/components/display_text.h"
#include "app/server_info_notifier.h"

#include <algorithm>
#include <unordered_map>

namespace velmora {

namespace {

// Whether the course's sections are worth naming: with one, every student
// is in it.
bool severalSections(const CourseInfo& course) {
    return course.sections().size() > 1;
}

} // namespace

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
    // The keys are views into the groups' own member id strings, so the map must not outlive the
    // course's groups; it is local to this call.
    groupsOf.reserve(students.size());
    for (const auto& [groupId, group] : course->groupsById())
        for (const std::string& memberId : group->memberIds) {
            // A member listed twice in one group gets that group once. Comparing with the last
            // entry is enough because a group's members are handled in one run: for ids 7, 7 in
            // group A, the second 7 finds A at the back.
            std::vector<const Group*>& list = groupsOf[memberId];
            if (list.empty() || list.back() != group.get())
                list.push_back(group.get());
        }

    const bool namesSections = severalSections(*course);
    const IdMap<StudentGrading>& claims = course->configFile().students;
    // Room for the most nodes a student can have: the student, the groups line and the grader
    // line.
    nodes.reserve(students.size() * 3);
    for (const auto& [key, enrollment] : students) {
        // Claims, groups and sections are looked up by the user's own id when the user is known,
        // else by the id in the enrollment. The node's key below comes from the enrollment in both
        // cases.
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
            // Sorts by the sortable name and falls back to the plain name when that is empty.
            // Without a user, sortName is left unset.
            student.sortName = folded(QString::fromStdString(
                user->sortableName.empty() ? user->name : user->sortableName));
        }
        if (const auto groups = groupsOf.find(userId); groups != groupsOf.end())
            for (const Group* group : groups->second)
                found << QString::fromStdString(group->name);
        // Found by the names of the student's sections too, where they are shown.
        QStringList sectionNames;
        // The ids are stored even when the names are not shown; narrowing works on ids alone.
        for (const std::string& sectionId : course->sectionsOf(userId)) {
            student.sectionIds << QString::fromStdString(sectionId);
            if (namesSections)
                sectionNames << QString::fromStdString(course->sectionName(sectionId));
        }
        found << sectionNames;
        student.detail = sectionNames.join(QStringLiteral(", "));
        // The separator keeps a search from matching across the border of two neighbouring
        // entries.
        student.searchText = folded(found.join(QChar(0x1f)));
        if (graderId)
            student.graderName = graderSortName(*course, *graderId);
        // Copied, not moved: the child nodes below still build their keys from student.key.
        nodes.push_back(student);

        if (const auto groups = groupsOf.find(userId); groups != groupsOf.end()) {
            QString line = QStringLiteral("groups:");
            for (const Group* group : groups->second)
                line += QLatin1Char(' ') + QString::fromStdString(group->name);
            Node child;
            // The suffix sets the child's key apart from the student's and from the grader line's,
            // as for "42", "42_groups" and "42_grader".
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

// The new section is stored before the signal and the relisting, as narrowedIn() and the property
// both read it.
void StudentsTreeModel::setSection(const QString& sectionId) {
    if (m_section == sectionId)
        return;
    m_section = sectionId;
    Q_EMIT sectionChanged();
    relist();
}

void StudentsTreeModel::built(const CourseInfo* course) {
    QVariantList choices;
    if (course && severalSections(*course)) {
        choices.append(QVariantMap{{QStringLiteral("id"), QString()},
                                   {QStringLiteral("name"), QStringLiteral("All sections")}});
        for (const SectionPtr& section : course->sections())
            choices.append(
                QVariantMap{{QStringLiteral("id"), QString::fromStdString(section->id)},
                            {QStringLiteral("name"), QString::fromStdString(section->name)}});
    }
    // Compared first, so a course update that leaves the sections alone does not reset the box.
    if (choices != m_sectionChoices) {
        m_sectionChoices = std::move(choices);
        Q_EMIT sectionChoicesChanged();
    }
    // A section the box no longer offers narrows nothing it could show.
    if (!m_section.isEmpty() && course &&
        std::none_of(m_sectionChoices.cbegin(), m_sectionChoices.cend(),
                     [this](const QVariant& choice) {
                         // With fewer than two sections the choices are empty and this test holds
                         // for any chosen section, so a course that shrinks to one section goes
                         // back to showing all. With no course at hand the choice is kept.
                         return choice.toMap().value(QStringLiteral("id")).toString() == m_section;
                     })) {
        m_section.clear();
        Q_EMIT sectionChanged();
    }
}

// A student in several sections passes when one of them is the chosen one.
bool StudentsTreeModel::narrowedIn(const Node& top) const {
    return m_section.isEmpty() || top.sectionIds.contains(m_section);
}

// Names the section to explain an empty listing, as in "No students in Lab A". The text is empty
// when nothing is narrowed or the section is not among the choices.
QString StudentsTreeModel::narrowedEmptyText() const {
    if (m_section.isEmpty())
        return {};
    for (const QVariant& choice : m_sectionChoices) {
        const QVariantMap map = choice.toMap();
        if (map.value(QStringLiteral("id")).toString() == m_section)
            return QStringLiteral("No students in ") + map.value(QStringLiteral("name")).toString();
    }
    return {};
}

} // namespace velmora

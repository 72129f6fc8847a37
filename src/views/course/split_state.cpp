#include "views/course/split_state.h"

#include "app/server_info_notifier.h"
#include "allocation/section_split.h"
#include "allocation/work_split.h"

#include <QStringList>
#include <set>

namespace velmora {

namespace {

QString nameOf(const EnrollmentPtr& member) {
    return member->user ? QString::fromStdString(member->user->name)
                        : QString::fromStdString(member->userId);
}

// The staff whose weight, given in staff order, is above 0.
std::vector<std::string> takingPart(const CourseInfo& course, const QVariantList& weights) {
    std::vector<std::string> ids;
    const std::vector<EnrollmentPtr> staff = course.staff();
    for (std::size_t i = 0; i < staff.size() && i < std::size_t(weights.size()); ++i)
        if (weights[qsizetype(i)].toDouble() > 0)
            ids.push_back(staff[i]->userId);
    return ids;
}

SectionSplit::Choices choicesOf(const QVariantMap& choices) {
    SectionSplit::Choices out;
    for (auto it = choices.begin(); it != choices.end(); ++it) {
        const QString grader = it.value().toString();
        out[it.key().toStdString()] = grader.isEmpty()
                                          ? std::nullopt
                                          : std::optional<std::string>(grader.toStdString());
    }
    return out;
}

} // namespace

struct SplitState::Split {
    WorkSplit::Result result;
    std::vector<EnrollmentPtr> staff;
    // The length of each staff member's queue now, in staff order.
    std::vector<std::size_t> queues;
};

SplitState::SplitState(QObject* parent)
    : QObject(parent) {
    followChanges(this, [this] { Q_EMIT courseChanged(); });
}

SplitState::~SplitState() = default;

void SplitState::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    m_undo.clear();
    m_made.clear();
    Q_EMIT courseChanged();
    Q_EMIT undoChanged();
}

void SplitState::setGroups(bool groups) {
    if (m_groups == groups)
        return;
    m_groups = groups;
    Q_EMIT courseChanged();
}

void SplitState::setGroupSet(const QString& groupSet) {
    if (m_groupSet == groupSet)
        return;
    m_groupSet = groupSet;
    Q_EMIT courseChanged();
}

QVariantList SplitState::staff() const {
    QVariantList rows;
    const auto course = notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    if (!course)
        return rows;
    for (const EnrollmentPtr& member : course->staff()) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), QString::fromStdString(member->userId));
        row.insert(QStringLiteral("name"), member->user ? QString::fromStdString(member->user->name)
                                                        : QString::fromStdString(member->userId));
        rows.append(row);
    }
    return rows;
}

SplitState::Split SplitState::divide(const QVariantList& weights, bool onlyUnclaimed) const {
    Split split;
    const auto course = notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    if (!course) {
        split.result.error = "The course is not loaded.";
        return split;
    }
    split.staff = course->staff();
    for (const EnrollmentPtr& member : split.staff)
        split.queues.push_back(course->ungraded(member->userId)->size());
    std::vector<WorkSplit::Grader> graders;
    for (std::size_t i = 0; i < split.staff.size(); ++i) {
        const double weight =
            i < std::size_t(weights.size()) ? weights[qsizetype(i)].toDouble() : 0;
        if (weight > 0)
            graders.push_back({split.staff[i]->userId, weight});
    }
    // A set the course does not have (none given) leaves every group in.
    std::optional<std::string> groupSet;
    for (const CourseInfo::GroupSet& set : course->groupSets())
        if (m_groups && set.id == m_groupSet.toStdString())
            groupSet = set.id;
    split.result = WorkSplit::divide(
        *course, m_groups ? WorkSplit::Kind::groups : WorkSplit::Kind::students, graders,
        onlyUnclaimed ? WorkSplit::Scope::unclaimed : WorkSplit::Scope::all, groupSet);
    return split;
}

QVariantList SplitState::preview(const QVariantList& weights, bool onlyUnclaimed) const {
    const Split split = divide(weights, onlyUnclaimed);
    QVariantList rows;
    if (!split.result.ok()) {
        QVariantMap row;
        row.insert(QStringLiteral("error"), QString::fromStdString(split.result.error));
        rows.append(row);
        return rows;
    }
    for (std::size_t i = 0; i < split.staff.size(); ++i) {
        const EnrollmentPtr& member = split.staff[i];
        QVariantMap row;
        row.insert(QStringLiteral("name"), member->user ? QString::fromStdString(member->user->name)
                                                        : QString::fromStdString(member->userId));
        int entries = 0, inSplit = 0, added = 0;
        for (const WorkSplit::Share& share : split.result.shares) {
            if (share.graderId == member->userId) {
                entries = share.entries;
                inSplit = share.ungraded;
                added = share.addedEntries;
            }
        }
        row.insert(QStringLiteral("entries"), entries);
        row.insert(QStringLiteral("ungradedInSplit"), inSplit);
        row.insert(QStringLiteral("added"), added);
        // The member's whole queue as it stands, as the staff panel counts it.
        row.insert(QStringLiteral("ungraded"), int(split.queues[i]));
        rows.append(row);
    }
    return rows;
}

QString SplitState::apply(const QVariantList& weights, bool onlyUnclaimed) {
    const Split split = divide(weights, onlyUnclaimed);
    if (!notifier() || !split.result.ok() || split.result.claims.empty())
        return {};
    std::vector<ConfigSync::Claim> claims;
    claims.reserve(split.result.claims.size());
    for (const WorkSplit::Claim& claim : split.result.claims)
        claims.push_back({claim.entryId, claim.graderId});
    if (!give(std::move(claims), onlyUnclaimed))
        return {};
    return QStringLiteral("Divided %1 %2 among %3 staff")
        .arg(split.result.claims.size())
        .arg(m_groups ? QStringLiteral("groups") : QStringLiteral("students"))
        .arg(split.result.shares.size());
}

bool SplitState::give(std::vector<ConfigSync::Claim> claims, bool onlyUnclaimed) {
    const std::string course = m_courseId.toStdString();
    // Meant for entries nobody had claimed: one claimed meanwhile stays so.
    const auto claiming =
        onlyUnclaimed ? ConfigSync::Claiming::ifUnchanged : ConfigSync::Claiming::anyway;
    m_made = claims;
    m_undo = m_groups ? notifier()->sync().setGroupClaims(course, std::move(claims), claiming)
                      : notifier()->sync().setStudentClaims(course, std::move(claims), claiming);
    Q_EMIT undoChanged();
    return !m_undo.empty();
}

void SplitState::undo() {
    if (!notifier() || m_undo.empty())
        return;
    const std::string course = m_courseId.toStdString();
    std::vector<ConfigSync::Claim> claims = std::move(m_undo);
    m_undo.clear();
    // A student the split left to a colleague stays the colleague's.
    notifier()->sync().undoClaims(course, std::move(claims), m_made, m_groups);
    m_made.clear();
    Q_EMIT undoChanged();
}

bool SplitState::bySectionPossible() const {
    const auto course = notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    return course && !m_groups && SectionSplit::sections(*course, {}).size() > 1;
}

QVariantList SplitState::sections(const QVariantList& weights) const {
    QVariantList rows;
    const auto course = notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    if (!course)
        return rows;
    for (const SectionSplit::Row& section :
         SectionSplit::sections(*course, takingPart(*course, weights))) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), QString::fromStdString(section.id));
        row.insert(QStringLiteral("name"), QString::fromStdString(section.name));
        row.insert(QStringLiteral("students"), section.students);
        row.insert(QStringLiteral("defaultGraderId"),
                   QString::fromStdString(section.defaultGraderId.value_or("")));
        rows.append(row);
    }
    return rows;
}

QVariantMap SplitState::sectionPreview(const QVariantList& weights, const QVariantMap& choices,
                                       bool onlyUnclaimed) const {
    QVariantMap preview;
    const auto course = notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    if (!course || m_groups)
        return preview;
    const SectionSplit::Result result =
        SectionSplit::divide(*course, takingPart(*course, weights), choicesOf(choices),
                             onlyUnclaimed ? SectionSplit::Scope::unclaimed
                                           : SectionSplit::Scope::all);
    QVariantList graders;
    for (const SectionSplit::Share& share : result.shares) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), QString::fromStdString(share.graderId));
        row.insert(QStringLiteral("name"), nameOf(course->staffById().at(share.graderId)));
        row.insert(QStringLiteral("entries"), share.entries);
        row.insert(QStringLiteral("ungraded"), share.ungraded);
        graders.append(row);
    }
    preview.insert(QStringLiteral("graders"), graders);

    QString note;
    if (!result.decisions.empty()) {
        bool onlyTwo = true;
        QStringList where;
        // The first few by name; the count says how many more.
        constexpr std::size_t kNamed = 5;
        for (const SectionSplit::Decision& decision : result.decisions) {
            onlyTwo = onlyTwo && course->sectionsOf(decision.studentId).size() == 2;
            if (where.size() < qsizetype(kNamed)) {
                const EnrollmentPtr student = course->student(decision.studentId);
                where << QStringLiteral("%1 to %2")
                             .arg(student ? nameOf(student)
                                          : QString::fromStdString(decision.studentId),
                                  QString::fromStdString(course->sectionName(decision.sectionId)));
            }
        }
        const std::size_t count = result.decisions.size();
        QString list = where.join(QStringLiteral(", "));
        if (count > kNamed)
            list += QStringLiteral(" and %1 more").arg(count - kNamed);
        note = QStringLiteral("%1 %2 in %3 go to the smallest of their sections with a grader: %4")
                   .arg(count)
                   .arg(count == 1 ? QStringLiteral("student") : QStringLiteral("students"))
                   .arg(onlyTwo ? QStringLiteral("two sections")
                                : QStringLiteral("more than one section"))
                   .arg(list);
        if (count == 1)
            note.replace(QStringLiteral(" go to "), QStringLiteral(" goes to "));
    }
    preview.insert(QStringLiteral("note"), note);
    return preview;
}

QString SplitState::applyBySection(const QVariantList& weights, const QVariantMap& choices,
                                   bool onlyUnclaimed) {
    const auto course = notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    if (!course || m_groups)
        return {};
    const SectionSplit::Result result =
        SectionSplit::divide(*course, takingPart(*course, weights), choicesOf(choices),
                             onlyUnclaimed ? SectionSplit::Scope::unclaimed
                                           : SectionSplit::Scope::all);
    if (result.claims.empty())
        return {};
    std::vector<ConfigSync::Claim> claims;
    claims.reserve(result.claims.size());
    std::set<std::string> graders;
    for (const SectionSplit::Claim& claim : result.claims) {
        claims.push_back({claim.entryId, claim.graderId});
        graders.insert(claim.graderId);
    }
    if (!give(std::move(claims), onlyUnclaimed))
        return {};
    const std::size_t students = result.claims.size();
    return QStringLiteral("Gave %1 %2 to %3 %4 by section")
        .arg(students)
        .arg(students == 1 ? QStringLiteral("student") : QStringLiteral("students"))
        .arg(graders.size())
        .arg(graders.size() == 1 ? QStringLiteral("grader") : QStringLiteral("graders"));
}

} // namespace velmora

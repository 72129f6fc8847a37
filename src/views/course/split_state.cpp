#include "views/course/split_state.h"

#include "app/server_info_notifier.h"
#include "allocation/work_split.h"

namespace velmora {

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
    const std::string course = m_courseId.toStdString();
    // Meant for entries nobody had claimed: one claimed meanwhile stays so.
    const auto claiming =
        onlyUnclaimed ? ConfigSync::Claiming::ifUnchanged : ConfigSync::Claiming::anyway;
    m_made = claims;
    m_undo = m_groups ? notifier()->sync().setGroupClaims(course, std::move(claims), claiming)
                      : notifier()->sync().setStudentClaims(course, std::move(claims), claiming);
    Q_EMIT undoChanged();
    if (m_undo.empty())
        return {};
    return QStringLiteral("Divided %1 %2 among %3 staff")
        .arg(split.result.claims.size())
        .arg(m_groups ? QStringLiteral("groups") : QStringLiteral("students"))
        .arg(split.result.shares.size());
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

} // namespace velmora

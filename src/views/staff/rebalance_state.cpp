#include "views/staff/rebalance_state.h"

#include "app/server_info_notifier.h"

#include <algorithm>

namespace velmora {

namespace {

QString nameOf(const EnrollmentPtr& member, const std::string& id) {
    return QString::fromStdString(member && member->user ? member->user->name : id);
}

// "1 student", "40 students".
QString counted(qsizetype count, const char* noun, const char* nouns) {
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? noun : nouns);
}

template <typename Entries> qsizetype heldIn(const Entries& entries, const std::string& graderId) {
    return std::count_if(entries.begin(), entries.end(),
                         [&](const auto& entry) { return entry.second.graderId == graderId; });
}

qsizetype singleGraderAssignments(const ConfigFile& config, const std::string& graderId) {
    return std::count_if(
        config.assignments.begin(), config.assignments.end(), [&](const auto& entry) {
            return entry.second.grading == Grading::single && entry.second.graderId == graderId;
        });
}

} // namespace

RebalanceState::RebalanceState(QObject* parent)
    : QObject(parent) {
    followChanges(this, [this] {
        Q_EMIT choicesChanged();
        Q_EMIT changed();
    });
}

RebalanceState::~RebalanceState() = default;

void RebalanceState::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    m_undo.clear();
    m_picked.reset();
    Q_EMIT choicesChanged();
    Q_EMIT changed();
    Q_EMIT undoChanged();
}

void RebalanceState::setGraderId(const QString& graderId) {
    if (m_graderId == graderId)
        return;
    m_graderId = graderId;
    m_picked.reset();
    Q_EMIT choicesChanged();
    Q_EMIT changed();
}

void RebalanceState::setGroups(bool groups) {
    if (m_groups == groups)
        return;
    m_groups = groups;
    m_picked.reset();
    Q_EMIT choicesChanged();
    Q_EMIT changed();
}

int RebalanceState::count() const {
    if (!m_picked)
        return m_count;
    const auto info = course();
    return info ? int(movingIds(*info).size()) : 0;
}

void RebalanceState::setCount(int count) {
    if (m_count == count && !m_picked)
        return;
    m_count = count;
    m_picked.reset();
    Q_EMIT changed();
}

QVariantList RebalanceState::choices() const {
    QVariantList rows;
    const auto info = course();
    if (!info)
        return rows;
    for (const std::string& id : heldIds(*info, m_graderId.toStdString())) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), QString::fromStdString(id));
        if (m_groups) {
            const GroupPtr group = info->group(id);
            row.insert(QStringLiteral("name"), QString::fromStdString(group ? group->name : id));
        } else {
            row.insert(QStringLiteral("name"), nameOf(info->student(id), id));
        }
        rows.append(row);
    }
    return rows;
}

QStringList RebalanceState::picked() const {
    QStringList ids;
    if (const auto info = course())
        for (const std::string& id : movingIds(*info))
            ids << QString::fromStdString(id);
    return ids;
}

void RebalanceState::pick(const QString& id, bool moves) {
    const auto info = course();
    if (!info)
        return;
    const std::string key = id.toStdString();
    const std::vector<std::string> held = heldIds(*info, m_graderId.toStdString());
    if (std::find(held.begin(), held.end(), key) == held.end())
        return;
    std::vector<std::string> moving = movingIds(*info);
    const auto at = std::find(moving.begin(), moving.end(), key);
    if ((at != moving.end()) == moves && m_picked)
        return;
    if (moves && at == moving.end())
        moving.push_back(key);
    else if (!moves && at != moving.end())
        moving.erase(at);
    // Kept in name order, as the list shows them.
    std::vector<std::string> ordered;
    for (const std::string& heldId : held)
        if (std::find(moving.begin(), moving.end(), heldId) != moving.end())
            ordered.push_back(heldId);
    m_picked = std::move(ordered);
    Q_EMIT changed();
}

void RebalanceState::setTargetId(const QString& targetId) {
    if (m_targetId == targetId)
        return;
    m_targetId = targetId;
    Q_EMIT changed();
}

std::shared_ptr<CourseInfo> RebalanceState::course() const {
    return notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
}

QString RebalanceState::graderName() const {
    const auto info = course();
    const std::string id = m_graderId.toStdString();
    return info ? nameOf(info->ta(id), id) : m_graderId;
}

int RebalanceState::held() const {
    const auto info = course();
    if (!info)
        return 0;
    const std::string id = m_graderId.toStdString();
    const ConfigFile& config = info->configFile();
    return int(m_groups ? heldIn(config.groups, id) : heldIn(config.students, id));
}

QVariantList RebalanceState::targets() const {
    QVariantList rows;
    const auto info = course();
    if (!info)
        return rows;
    for (const EnrollmentPtr& member : info->staff()) {
        if (QString::fromStdString(member->userId) == m_graderId)
            continue;
        QVariantMap row;
        row.insert(QStringLiteral("id"), QString::fromStdString(member->userId));
        row.insert(QStringLiteral("name"), nameOf(member, member->userId));
        rows.append(row);
    }
    return rows;
}

std::vector<std::string> RebalanceState::heldIds(const CourseInfo& info,
                                                 const std::string& graderId) const {
    struct Entry {
        QString name;
        std::string id;
    };
    std::vector<Entry> entries;
    const auto collect = [&](const auto& claims, const auto& nameFor) {
        for (const auto& [id, claim] : claims)
            if (claim.graderId == graderId)
                entries.push_back({nameFor(id), id});
    };
    if (m_groups)
        collect(info.configFile().groups, [&](const std::string& id) {
            const GroupPtr group = info.group(id);
            return QString::fromStdString(group ? group->name : id);
        });
    else
        collect(info.configFile().students,
                [&](const std::string& id) { return nameOf(info.student(id), id); });
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (const int order = a.name.compare(b.name, Qt::CaseInsensitive); order != 0)
            return order < 0;
        return a.id < b.id;
    });
    std::vector<std::string> ids;
    ids.reserve(entries.size());
    for (Entry& entry : entries)
        ids.push_back(std::move(entry.id));
    return ids;
}

std::vector<std::string> RebalanceState::movingIds(const CourseInfo& info) const {
    std::vector<std::string> held = heldIds(info, m_graderId.toStdString());
    if (m_picked) {
        std::erase_if(held, [this](const std::string& id) {
            return std::find(m_picked->begin(), m_picked->end(), id) == m_picked->end();
        });
        return held;
    }
    if (m_count <= 0 || std::size_t(m_count) > held.size())
        return {};
    held.erase(held.begin(), held.end() - m_count);
    return held;
}

bool RebalanceState::canMove(const CourseInfo& info) const {
    return !movingIds(info).empty() && !m_targetId.isEmpty() && m_targetId != m_graderId &&
           info.ta(m_targetId.toStdString());
}

QString RebalanceState::preview() const {
    const auto info = course();
    if (!info || !canMove(*info))
        return {};
    const int from = held();
    const int moving = int(movingIds(*info).size());
    const ConfigFile& config = info->configFile();
    const std::string target = m_targetId.toStdString();
    const int to = int(m_groups ? heldIn(config.groups, target) : heldIn(config.students, target));
    return QStringLiteral("%1: %2 \u2192 %3 %4; %5: %6 \u2192 %7")
        .arg(graderName())
        .arg(from)
        .arg(from - moving)
        .arg(m_groups ? QStringLiteral("groups") : QStringLiteral("students"),
             nameOf(info->ta(target), target))
        .arg(to)
        .arg(to + moving);
}

QString RebalanceState::releaseSummary() const {
    const auto info = course();
    if (!info)
        return {};
    const std::string id = m_graderId.toStdString();
    const ConfigFile& config = info->configFile();
    QStringList parts;
    if (const qsizetype students = heldIn(config.students, id))
        parts << counted(students, "student", "students");
    if (const qsizetype groups = heldIn(config.groups, id))
        parts << counted(groups, "group", "groups");
    if (const qsizetype assignments = singleGraderAssignments(config, id))
        parts << counted(assignments, "assignment", "assignments");
    if (parts.size() < 2)
        return parts.join(QString());
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString RebalanceState::move() {
    const auto info = course();
    if (!info || !canMove(*info))
        return {};
    const std::vector<std::string> ids = movingIds(*info);
    const std::string target = m_targetId.toStdString();
    std::vector<ConfigSync::Claim> claims;
    claims.reserve(ids.size());
    for (const std::string& id : ids)
        claims.push_back({id, target});
    const qsizetype moving = qsizetype(ids.size());
    const QString message = QStringLiteral("Moved %1 from %2 to %3")
                                .arg(m_groups ? counted(moving, "group", "groups")
                                              : counted(moving, "student", "students"),
                                     graderName(), nameOf(info->ta(target), target));
    const std::string courseKey = m_courseId.toStdString();
    ConfigSync& sync = notifier()->sync();
    const std::vector<ConfigSync::Claim> before =
        m_groups ? sync.setGroupClaims(courseKey, std::move(claims))
                 : sync.setStudentClaims(courseKey, std::move(claims));
    m_undo.clear();
    for (const ConfigSync::Claim& claim : before)
        m_undo.push_back(
            {m_groups ? Replaced::group : Replaced::student, claim.id, claim.graderId});
    Q_EMIT undoChanged();
    return m_undo.empty() ? QString() : message;
}

QString RebalanceState::releaseAll() {
    const auto info = course();
    const QString summary = releaseSummary();
    if (!info || summary.isEmpty())
        return {};
    const std::string grader = m_graderId.toStdString();
    const QString message = QStringLiteral("Released %1 of %2").arg(summary, graderName());
    const ChangeStamp stamp = notifier()->sync().stamp();
    std::vector<Replaced> replaced;
    notifier()->sync().change(m_courseId.toStdString(), [&](ConfigFile& config) {
        for (auto entry = config.students.begin(); entry != config.students.end(); ++entry)
            if (entry->second.graderId == grader) {
                replaced.push_back({Replaced::student, entry->first, grader});
                entry.value().graderId.reset();
                entry.value().stamp = stamp;
            }
        for (auto entry = config.groups.begin(); entry != config.groups.end(); ++entry)
            if (entry->second.graderId == grader) {
                replaced.push_back({Replaced::group, entry->first, grader});
                entry.value().graderId.reset();
                entry.value().stamp = stamp;
            }
        // The assignment keeps its mode and waits for another single grader.
        for (auto entry = config.assignments.begin(); entry != config.assignments.end(); ++entry)
            if (entry->second.grading == Grading::single && entry->second.graderId == grader) {
                replaced.push_back({Replaced::assignment, entry->first, grader});
                entry.value().graderId.reset();
                entry.value().stamp = stamp;
            }
    });
    // Refused changes run no edit: the user has been told why.
    m_undo = std::move(replaced);
    Q_EMIT undoChanged();
    return m_undo.empty() ? QString() : message;
}

void RebalanceState::undo() {
    if (!notifier() || m_undo.empty())
        return;
    const std::vector<Replaced> replaced = std::move(m_undo);
    m_undo.clear();
    const ChangeStamp stamp = notifier()->sync().stamp();
    notifier()->sync().change(m_courseId.toStdString(), [&](ConfigFile& config) {
        for (const Replaced& entry : replaced) {
            switch (entry.kind) {
            case Replaced::student:
                config.students.insert_or_assign(entry.id,
                                                 StudentGrading{entry.id, entry.graderId, stamp});
                break;
            case Replaced::group:
                config.groups.insert_or_assign(entry.id,
                                               GroupGrading{entry.id, entry.graderId, stamp});
                break;
            case Replaced::assignment:
                // Only while it still waits for a single grader: a mode set
                // since then stays as it was set.
                if (auto held = config.assignments.find(entry.id);
                    held != config.assignments.end() && held->second.grading == Grading::single &&
                    !held->second.graderId) {
                    held.value().graderId = entry.graderId;
                    held.value().stamp = stamp;
                }
                break;
            }
        }
    });
    Q_EMIT undoChanged();
}

} // namespace velmora

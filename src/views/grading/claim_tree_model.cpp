/*
 * Changes who grades a student or a group, one row at a time or for the whole selection, and
 * remembers the last change for undo. The public calls settle who the grader is, then go through
 * changeClaim() or changeSelectedClaims(), where no grader means release. Both send their claims
 * through setClaims(), keep the replaced and the made claims in m_undo and m_made, and report the
 * result with claimChanged(). undoClaim() uses up that pair, so only the latest change can be
 * taken back.
 */
#include "views/grading/claim_tree_model.h"

#include "app/server_info_notifier.h"

namespace velmora {

namespace {

// The staff member's name, or the id itself when it belongs to no staff
// member with a user.
QString staffName(const CourseInfo& course, const std::string& userId) {
    const EnrollmentPtr member = course.ta(userId);
    return QString::fromStdString(member && member->user ? member->user->name : userId);
}

} // namespace

ClaimTreeModel::ClaimTreeModel(Entries entries, QObject* parent)
    : TreeListModel(parent)
    , m_entries(entries) {}

ClaimTreeModel::~ClaimTreeModel() = default;

QString ClaimTreeModel::gradedBy(const CourseInfo& course, const std::string& graderId) {
    return QStringLiteral("graded by: ") + staffName(course, graderId);
}

// Prefers the sortable name and falls back to the shown name or the id, so each grader gets a key.
// Both ways are folded, or the two kinds would not sort together.
QString ClaimTreeModel::graderSortName(const CourseInfo& course, const std::string& graderId) {
    const EnrollmentPtr member = course.ta(graderId);
    if (member && member->user && !member->user->sortableName.empty())
        return folded(QString::fromStdString(member->user->sortableName));
    return folded(staffName(course, graderId));
}

void ClaimTreeModel::claim(const QString& id) {
    if (!notifier())
        return;
    if (const std::optional<std::string> me = actingUser())
        changeClaim(id.toStdString(), *me);
}

// Needs no acting user, unlike claim(): the new state names nobody.
void ClaimTreeModel::release(const QString& id) {
    if (!notifier())
        return;
    changeClaim(id.toStdString(), std::nullopt);
}

void ClaimTreeModel::claimSelected() {
    // Also covers a missing notifier, for which actingUser() gives none.
    const std::optional<std::string> me = actingUser();
    if (!me)
        return;
    changeSelectedClaims(*me);
}

void ClaimTreeModel::assignSelected(const QString& graderId) {
    // An empty id must not pass: it would be stored as a grader with an empty id, since only a
    // missing value means release.
    if (graderId.isEmpty())
        return;
    changeSelectedClaims(graderId.toStdString());
}

void ClaimTreeModel::releaseSelected() {
    changeSelectedClaims(std::nullopt);
}

// The choices for assignSelected(), in the order of the course's staff; empty without a course.
QVariantList ClaimTreeModel::staff() const {
    QVariantList rows;
    const auto course = notifier() ? notifier()->courseInfo(courseKey()) : nullptr;
    if (!course)
        return rows;
    for (const EnrollmentPtr& member : course->staff()) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), QString::fromStdString(member->userId));
        row.insert(QStringLiteral("name"), staffName(*course, member->userId));
        rows.append(row);
    }
    return rows;
}

// Gives the id claims are made under, or none when the user is not known yet.
std::optional<std::string> ClaimTreeModel::actingUser() const {
    if (!notifier())
        return std::nullopt;
    if (const UserPtr& user = notifier()->user())
        return user->id;
    // Refused, and the user is told why.
    notifier()->sync().mayChange(courseKey());
    return std::nullopt;
}

// Uses the notifier unchecked, so callers must test it first. Returns the claims that were
// replaced, which serve as the undo data; an empty result means there is nothing to undo or
// report.
std::vector<ConfigSync::Claim> ClaimTreeModel::setClaims(std::vector<ConfigSync::Claim> claims,
                                                         ConfigSync::Claiming claiming) {
    ConfigSync& sync = notifier()->sync();
    return groups() ? sync.setGroupClaims(courseKey(), std::move(claims), claiming)
                    : sync.setStudentClaims(courseKey(), std::move(claims), claiming);
}

void ClaimTreeModel::changeClaim(const std::string& id, std::optional<std::string> grader) {
    if (!notifier())
        return;
    // Fetched ahead of the write; the names in the message are looked up in it.
    const auto info = notifier()->courseInfo(courseKey());
    std::vector<ConfigSync::Claim> claim{{id, grader}};
    // A copy, because the claim itself is moved into setClaims() and undoClaim() later needs to
    // know what was set.
    std::vector<ConfigSync::Claim> made = claim;
    // A claim that meets a colleague's made meanwhile asks first; a release
    // leaves alone an entry somebody else changed since.
    const auto claiming = grader ? ConfigSync::Claiming::single : ConfigSync::Claiming::ifUnchanged;
    std::vector<ConfigSync::Claim> before = setClaims(std::move(claim), claiming);
    if (before.empty() || !info)
        return;
    // Has to be read before the next line moves the vector away.
    const std::optional<std::string> was = before.front().graderId;
    m_undo = std::move(before);
    m_made = std::move(made);

    // Graders are looked up among the staff and claimed students among the students; the flag
    // picks the list. An unknown person goes by the id.
    const auto personName = [&info](const std::string& userId, bool staff) {
        const EnrollmentPtr who = staff ? info->ta(userId) : info->student(userId);
        return who && who->user ? QString::fromStdString(who->user->name)
                                : QString::fromStdString(userId);
    };
    QString name;
    if (groups()) {
        const GroupPtr group = info->group(id);
        name = group ? QString::fromStdString(group->name) : QString::fromStdString(id);
    } else {
        name = personName(id, false);
    }
    const UserPtr& me = notifier()->user();
    // Decides whether the message names the earlier grader. Claiming a row held by someone else
    // says "Took over", while claiming a free row or one's own says "Claimed". With no known user,
    // any earlier grader counts as someone else.
    const bool othersBefore = was && (!me || *was != me->id);
    QString message;
    if (grader)
        message = othersBefore
                      ? QStringLiteral("Took over %1 from %2").arg(name, personName(*was, true))
                      : QStringLiteral("Claimed %1").arg(name);
    else
        message = othersBefore
                      ? QStringLiteral("Released %1, claimed by %2").arg(name, personName(*was, true))
                      : QStringLiteral("Released %1").arg(name);
    // Sent after the undo data is in place, so a handler can offer undo right away.
    Q_EMIT claimChanged(message);
}

void ClaimTreeModel::changeSelectedClaims(std::optional<std::string> grader) {
    if (!notifier() || selectedCount() == 0)
        return;
    const auto info = notifier()->courseInfo(courseKey());
    if (!info)
        return;
    const QString noun = groups() ? QStringLiteral("group") : QStringLiteral("student");
    const QString nouns = groups() ? QStringLiteral("groups") : QStringLiteral("students");
    std::vector<ConfigSync::Claim> claims;
    claims.reserve(size_t(selectedCount()));
    // Rows that already have the wanted grader are left out: of five selected with two already
    // that grader's, three claims are made. For a release this drops the unclaimed rows.
    for (const Node* node : selectedNodes())
        if (node->graderId != grader)
            claims.push_back({node->targetId.toStdString(), grader});
    const QString graderName = grader ? staffName(*info, *grader) : QString();
    // Nothing to change is told by a notice instead of claimChanged(), and the undo data of the
    // previous change stays usable.
    if (claims.empty()) {
        Q_EMIT notice(
            grader ? QStringLiteral("Every selected %1 is %2's already").arg(noun, graderName)
                   : QStringLiteral("No selected %1 is claimed").arg(noun));
        return;
    }
    // Counted now, as the vector is moved away below.
    const size_t count = claims.size();
    std::vector<ConfigSync::Claim> made = claims;
    // Made on the entries as shown: one somebody else changed since keeps that change.
    std::vector<ConfigSync::Claim> before =
        setClaims(std::move(claims), ConfigSync::Claiming::ifUnchanged);
    // Refused: the user has been told why, and the selection stays.
    if (before.empty())
        return;
    // Replaces the data of the previous change only now that this one went through; a refused
    // change leaves the earlier undo intact.
    m_undo = std::move(before);
    m_made = std::move(made);
    clearSelection();

    const QString entries = QString::number(count) + QLatin1Char(' ') + (count == 1 ? noun : nouns);
    const UserPtr& me = notifier()->user();
    QString message;
    // The user's own id reads as a claim even when it came through assignSelected().
    if (!grader)
        message = QStringLiteral("Released %1").arg(entries);
    else if (me && *grader == me->id)
        message = QStringLiteral("Claimed %1").arg(entries);
    else
        message = QStringLiteral("Assigned %1 to %2").arg(entries, graderName);
    Q_EMIT claimChanged(message);
}

void ClaimTreeModel::undoClaim() {
    if (!notifier() || m_undo.empty())
        return;
    // Taken out and cleared before the write, so a second call finds nothing and returns.
    std::vector<ConfigSync::Claim> claims = std::move(m_undo);
    m_undo.clear();
    // An entry left to a colleague who changed it meanwhile stays theirs.
    notifier()->sync().undoClaims(courseKey(), std::move(claims), m_made, groups());
    // Cleared only after the call above, which compares against it.
    m_made.clear();
}

} // namespace velmora

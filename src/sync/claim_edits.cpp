/*
 * Writes claims into the student or group entries of a course and tells the user when one gives
 * way to someone else's change. set() runs apply() inside the change hook; apply() writes the
 * records, then notes the claims as pending or, for `anyway`, drops those noted earlier. undo()
 * picks the claims that still stand and sends their former values through set() again. The
 * announcing methods take the outcome of a merge and put names in place of ids, and
 * announceWithdrawn() also withdraws the entries from the pending claims.
 */
#include "sync/claim_edits.h"

#include "course/course_info.h"
#include "support/background_work.h"

namespace velmora {

// `pending`, `uploads` and `work` are kept as references and have to outlive this object.
ClaimEdits::ClaimEdits(PendingClaims& pending, const ConfigUploads& uploads, BackgroundWork& work,
                       Hooks hooks)
    : m_pending(pending)
    , m_uploads(uploads)
    , m_work(work)
    , m_hooks(std::move(hooks)) {}

namespace {

// Gives the claims as they were; `replaced` gets the stamps they had, `made`
// the new ones. A change made on an entry shown is later than that entry's
// change, though the copy that made that one may run a second ahead.
template <typename Record, typename Entries>
std::vector<ClaimEdits::Claim>
replaceClaims(Entries& entries, const std::vector<ClaimEdits::Claim>& claims,
              const ChangeStamp& stamp, std::vector<std::optional<ChangeStamp>>& replaced,
              std::vector<ChangeStamp>& made) {
    std::vector<ClaimEdits::Claim> before;
    before.reserve(claims.size());
    replaced.reserve(claims.size());
    made.reserve(claims.size());
    // Each claim adds one element to `before`, `replaced` and `made`, so all three match `claims`
    // by index, as notePending() requires. If an id comes twice, the second round finds the first
    // one's claim as the one held.
    for (const ClaimEdits::Claim& claim : claims) {
        const auto held = entries.find(claim.id);
        const bool isHeld = held != entries.end();
        before.push_back({claim.id, isHeld ? held->second.graderId : std::nullopt});
        replaced.push_back(isHeld ? held->second.stamp : std::nullopt);
        // An equal time is moved on as well: with both at 1000, the new stamp becomes 1001. An
        // entry without a stamp leaves the time as given.
        ChangeStamp now = stamp;
        if (isHeld && held->second.stamp &&
            held->second.stamp->changedAtMicros >= now.changedAtMicros)
            now.changedAtMicros = held->second.stamp->changedAtMicros + 1;
        // Copied here because the next line moves `now` into the record.
        made.push_back(now);
        Record record{claim.id, claim.graderId, std::move(now)};
        if (isHeld)
            record.unknown = held->second.unknown;
        entries.insert_or_assign(claim.id, std::move(record));
    }
    return before;
}

} // namespace

std::vector<ClaimEdits::Claim> ClaimEdits::set(const std::string& courseId,
                                               const std::vector<Claim>& claims, bool groups,
                                               Claiming claiming) {
    std::vector<Claim> before;
    // For an unknown course or an empty list the change hook is not called at all, so no empty
    // change is made.
    if (claims.empty() || !m_hooks.course(courseId))
        return before;
    const ChangeStamp stamped = m_hooks.stamp();
    // `before` stays empty if the hook does not run the edit. The edit refers to locals of this
    // call, so the hook has to run it before returning.
    m_hooks.change(courseId, [&](ConfigFile& config) {
        before = apply(courseId, config, claims, groups, claiming, stamped);
    });
    return before;
}

std::vector<ClaimEdits::Claim> ClaimEdits::apply(const std::string& courseId, ConfigFile& config,
                                                 const std::vector<Claim>& claims, bool groups,
                                                 Claiming claiming, const ChangeStamp& stamp) {
    std::vector<std::optional<ChangeStamp>> replaced;
    std::vector<ChangeStamp> made;
    std::vector<Claim> before =
        groups ? replaceClaims<GroupGrading>(config.groups, claims, stamp, replaced, made)
               : replaceClaims<StudentGrading>(config.students, claims, stamp, replaced, made);
    // Noted before change() starts the upload, whose merge must see it.
    notePending(courseId, claims, before, replaced, made, groups, claiming);
    return before;
}

void ClaimEdits::notePending(const std::string& courseId, const std::vector<Claim>& claims,
                             const std::vector<Claim>& before,
                             const std::vector<std::optional<ChangeStamp>>& replacedStamps,
                             const std::vector<ChangeStamp>& made, bool groups, Claiming claiming) {
    const auto kind =
        groups ? ConfigMerge::Takeover::Kind::group : ConfigMerge::Takeover::Kind::student;
    // An `anyway` claim is left to the rule that the later change wins, so nothing is noted for
    // it, and what earlier edits noted for the same entries is dropped.
    if (claiming == Claiming::anyway) {
        std::vector<std::string> ids;
        ids.reserve(claims.size());
        for (const Claim& claim : claims)
            ids.push_back(claim.id);
        m_pending.drop(courseId, kind, ids);
        return;
    }
    // Each pending claim pairs the new stamp with the grader and stamp it replaced. With the
    // upload revision at 7, these are filed under 8.
    std::vector<ConfigMerge::PendingClaim> pending;
    pending.reserve(claims.size());
    for (std::size_t i = 0; i < claims.size(); ++i)
        pending.push_back({kind, claims[i].id, made[i], before[i].graderId, replacedStamps[i],
                           claiming == Claiming::single});
    // change() counts this change after the edit: its revision is the next.
    m_pending.add(courseId, std::move(pending), m_uploads.revision(courseId) + 1);
}

std::vector<ClaimEdits::Claim> ClaimEdits::undo(const std::string& courseId,
                                                std::vector<Claim> before,
                                                const std::vector<Claim>& made, bool groups) {
    const auto info = m_hooks.course(courseId);
    // The two lists are paired by index, so lists of different lengths undo nothing.
    if (!info || before.size() != made.size())
        return {};
    const ConfigFile& config = info->configFile();
    // An entry missing from the configuration counts as released: a claim without a grader holds
    // there, one with a grader does not.
    const auto holds = [&](const Claim& claim) {
        if (groups) {
            const auto held = config.groups.find(claim.id);
            return held != config.groups.end() ? held->second.graderId == claim.graderId
                                               : !claim.graderId;
        }
        const auto held = config.students.find(claim.id);
        return held != config.students.end() ? held->second.graderId == claim.graderId
                                             : !claim.graderId;
    };
    // before[i] is put back only while made[i] still stands. If 3 entries were claimed and 1 has
    // changed hands since, 2 go on to set().
    std::vector<Claim> undone;
    undone.reserve(before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        if (holds(made[i]))
            undone.push_back(std::move(before[i]));
    // An undo gives way to changes made meanwhile, like the claims it reverts. The result holds
    // the claims just taken back, and is empty when none still stood.
    return set(courseId, undone, groups, Claiming::ifUnchanged);
}

void ClaimEdits::announceTakeovers(const CourseInfo& info,
                                   const std::vector<ConfigMerge::Takeover>& takeovers) {
    for (const ConfigMerge::Takeover& takeover : takeovers) {
        // The id is shown unless a name is found: the course may not know the entry, or a student
        // may have no user. The grader below is handled the same way.
        QString name = QString::fromStdString(takeover.id);
        if (takeover.kind == ConfigMerge::Takeover::Kind::student) {
            if (const EnrollmentPtr student = info.student(takeover.id); student && student->user)
                name = QString::fromStdString(student->user->name);
        } else if (const GroupPtr group = info.group(takeover.id)) {
            name = QString::fromStdString(group->name);
        }
        QString grader = QString::fromStdString(takeover.newGraderId);
        if (const EnrollmentPtr staff = info.ta(takeover.newGraderId); staff && staff->user)
            grader = QString::fromStdString(staff->user->name);
        m_work.announce(QStringLiteral("%1 is now claimed by %2").arg(name, grader));
    }
}

namespace {

// Falls back to the id when the course has no such entry or a student has no user, so a message
// can always name something.
QString entryName(const CourseInfo& info, ConfigMerge::Takeover::Kind kind, const std::string& id) {
    if (kind == ConfigMerge::Takeover::Kind::student) {
        if (const EnrollmentPtr student = info.student(id); student && student->user)
            return QString::fromStdString(student->user->name);
    } else if (const GroupPtr group = info.group(id)) {
        return QString::fromStdString(group->name);
    }
    return QString::fromStdString(id);
}

QString staffName(const CourseInfo& info, const std::string& id) {
    if (const EnrollmentPtr staff = info.ta(id); staff && staff->user)
        return QString::fromStdString(staff->user->name);
    return QString::fromStdString(id);
}

} // namespace

void ClaimEdits::announceWithdrawn(const std::string& courseId, const CourseInfo& info,
                                   const std::vector<ConfigMerge::Withdrawn>& withdrawn) {
    if (withdrawn.empty())
        return;
    // Points into `withdrawn`, which stays in place for the whole call.
    std::vector<const ConfigMerge::Withdrawn*> others;
    for (const ConfigMerge::Withdrawn& entry : withdrawn) {
        // Done for every entry, whichever message follows, so that none stays pending after it has
        // given way.
        m_pending.withdraw(courseId, entry.kind, entry.id);
        // Only a single claim that lost to another grader becomes a question. If the entry was
        // released instead, there is nobody to take it over from, and it is reported with the
        // others.
        if (entry.single && entry.graderId)
            m_hooks.offerTakeover(
                courseId, entry.kind == ConfigMerge::Takeover::Kind::group, entry.id,
                QStringLiteral("%1 was claimed by %2 a moment ago")
                    .arg(entryName(info, entry.kind, entry.id), staffName(info, *entry.graderId)));
        else
            others.push_back(&entry);
    }
    // One remaining entry is named, several are only counted: one single claim lost to a grader
    // plus three others give one question and one message about 3 entries.
    if (others.size() == 1) {
        const ConfigMerge::Withdrawn& entry = *others.front();
        const QString name = entryName(info, entry.kind, entry.id);
        m_work.announce(entry.graderId
                            ? QStringLiteral("%1 was claimed by %2 meanwhile and stays theirs")
                                  .arg(name, staffName(info, *entry.graderId))
                            : QStringLiteral("%1 was released meanwhile and stays so").arg(name));
    } else if (others.size() > 1) {
        m_work.announce(QStringLiteral("%1 entries were changed by others meanwhile and keep "
                                       "their change")
                            .arg(others.size()));
    }
}

} // namespace velmora

/*
 * Keeps an undo and a redo stack for each course, whose steps list the entries a change altered
 * with their values before and after. record() compares two configurations and files the
 * difference; replay() takes the newest step off one stack, applies it through the caller's change
 * function and moves it to the other stack. An entry is altered only while it still holds what the
 * step expects, and the text given back counts the entries applied and those kept. While
 * m_replaying is set, record() files nothing, so a replay does not become a new step itself.
 */
#include "sync/change_history.h"

#include "grading/change_stamp.h"

#include <QStringList>
#include <type_traits>

namespace velmora {

namespace {

// How many changes per course can be undone.
constexpr std::size_t stepsKept = 100;

// An entry with nothing set.
template <typename Record>
Record blank(const std::string& id) {
    if constexpr (std::is_same_v<Record, AssignmentGrading>)
        return {id, Grading::undefined, std::nullopt};
    else
        return {id, std::nullopt};
}

// An entry not in the file reads as one with nothing set.
template <typename Record>
Record valueOf(const std::optional<Record>& record, const std::string& id) {
    return record ? *record : blank<Record>(id);
}

template <typename Record>
Record heldValue(const IdMap<Record>& entries, const std::string& id) {
    const auto held = entries.find(id);
    return held != entries.end() ? held->second : blank<Record>(id);
}

// The first loop finds entries added or altered, the second those removed. Since a missing entry
// counts as blank, adding or removing one with nothing set gives no entry in `out`.
template <typename Record>
void differ(const IdMap<Record>& before, const IdMap<Record>& after,
            std::vector<ChangeHistory::Entry<Record>>& out) {
    for (const auto& [id, record] : after) {
        const auto held = before.find(id);
        const std::optional<Record> was =
            held != before.end() ? std::optional<Record>(held->second) : std::nullopt;
        if (!valueOf(was, id).sameValue(record))
            out.push_back({id, was, record});
    }
    for (const auto& [id, record] : before)
        if (after.find(id) == after.end() && !blank<Record>(id).sameValue(record))
            out.push_back({id, record, std::nullopt});
}

// True when every entry of `step` sets back what `latest` changed.
template <typename Record>
bool takesBack(const std::vector<ChangeHistory::Entry<Record>>& latest,
               const std::vector<ChangeHistory::Entry<Record>>& step) {
    std::unordered_map<std::string, const ChangeHistory::Entry<Record>*> byId;
    for (const auto& entry : latest)
        byId.emplace(entry.id, &entry);
    // Only the entries of `step` are checked: one that reverts 2 of the 5 entries in `latest`
    // passes, and so does an empty list. An entry that `latest` did not touch makes it fail.
    for (const auto& entry : step) {
        const auto made = byId.find(entry.id);
        if (made == byId.end() ||
            !valueOf(entry.before, entry.id).sameValue(valueOf(made->second->after, entry.id)) ||
            !valueOf(entry.after, entry.id).sameValue(valueOf(made->second->before, entry.id)))
            return false;
    }
    return true;
}

// All three kinds have to pass. A wholly empty step would pass too, but record() returns before
// asking about one.
bool takesBack(const ChangeHistory::Step& latest, const ChangeHistory::Step& step) {
    return takesBack(latest.assignments, step.assignments) &&
           takesBack(latest.students, step.students) && takesBack(latest.groups, step.groups);
}

// A change made on an entry is later than that entry's change, though the
// copy that made that one may run a second ahead.
ChangeStamp laterThan(const ChangeStamp& now, const std::optional<ChangeStamp>& held) {
    // With now at 1000, an entry stamped 1500 gives 1501, while one stamped 900 or not at all
    // leaves 1000.
    ChangeStamp stamp = now;
    if (held && held->changedAtMicros >= stamp.changedAtMicros)
        stamp.changedAtMicros = held->changedAtMicros + 1;
    return stamp;
}

// Collects the claims instead of writing them. `ids` and `graders` grow together, so graders[i]
// belongs to ids[i], and the caller can hand both to setClaims in one call. An entry whose grader
// is no longer the one expected only adds to `kept`.
template <typename Record>
void applyClaims(const std::vector<ChangeHistory::Entry<Record>>& entries, bool back,
                 const IdMap<Record>& held, std::vector<std::string>& ids,
                 std::vector<std::optional<std::string>>& graders, std::size_t& kept) {
    for (const auto& entry : entries) {
        const std::optional<Record>& from = back ? entry.after : entry.before;
        const std::optional<Record>& to = back ? entry.before : entry.after;
        if (heldValue(held, entry.id).graderId != valueOf(from, entry.id).graderId) {
            ++kept;
            continue;
        }
        ids.push_back(entry.id);
        graders.push_back(valueOf(to, entry.id).graderId);
    }
}

QString counted(std::size_t count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

ChangeHistory::Step ChangeHistory::difference(const ConfigFile& before, const ConfigFile& after) {
    Step step;
    differ(before.assignments, after.assignments, step.assignments);
    differ(before.students, after.students, step.students);
    differ(before.groups, after.groups, step.groups);
    return step;
}

void ChangeHistory::record(const std::string& courseId, const ConfigFile& before,
                           const ConfigFile& after) {
    if (m_replaying)
        return;
    Step step = difference(before, after);
    if (step.empty())
        return;
    Course& course = m_courses[courseId];
    // A change that reverses the newest step is not filed as a step. With undo at [A, B],
    // reversing B leaves undo at [A] and puts B, whole, on top of redo, whose older steps stay.
    if (!course.undo.empty() && takesBack(course.undo.back(), step)) {
        course.redo.push_back(std::move(course.undo.back()));
        course.undo.pop_back();
        return;
    }
    course.redo.clear();
    course.undo.push_back(std::move(step));
    // The oldest step is at the front: the 101st push drops it and leaves 100.
    if (course.undo.size() > stepsKept)
        course.undo.erase(course.undo.begin());
}

bool ChangeHistory::canUndo(const std::string& courseId) const {
    const auto course = m_courses.find(courseId);
    return course != m_courses.end() && !course->second.undo.empty();
}

bool ChangeHistory::canRedo(const std::string& courseId) const {
    const auto course = m_courses.find(courseId);
    return course != m_courses.end() && !course->second.redo.empty();
}

QString ChangeHistory::replay(
    const std::string& courseId, Direction direction,
    const std::function<void(const std::function<void(ConfigFile&)>&)>& change,
    const ChangeStamp& stamp, const SetClaims& setClaims) {
    const bool back = direction == Direction::undo;
    if (back ? !canUndo(courseId) : !canRedo(courseId))
        return back ? QStringLiteral("Nothing to undo") : QStringLiteral("Nothing to redo");
    // The check above proved that the course is present and the stack is not empty, so this lookup
    // inserts nothing and back() is valid.
    Course& course = m_courses[courseId];
    std::vector<Step>& from = back ? course.undo : course.redo;
    Step step = std::move(from.back());
    from.pop_back();
    std::optional<Replayed> replayed;
    m_replaying = true;
    // `replayed` gets a value only if `change` runs the edit, which is how a refusal is told apart
    // from a replay that altered nothing. The edit refers to locals of this call, so `change` has
    // to run it before returning.
    change([&](ConfigFile& config) { replayed = apply(step, direction, config, stamp, setClaims); });
    m_replaying = false;
    // Refused: the door has told the user why, and the step waits.
    if (!replayed) {
        from.push_back(std::move(step));
        return {};
    }
    (back ? course.redo : course.undo).push_back(std::move(step));
    return text(direction, *replayed);
}

ChangeHistory::Replayed ChangeHistory::apply(const Step& step, Direction direction,
                                             ConfigFile& config, const ChangeStamp& stamp,
                                             const SetClaims& setClaims) {
    const bool back = direction == Direction::undo;
    Replayed replayed;
    for (const auto& entry : step.assignments) {
        // A copy, not a reference, so it is unaffected when the entry is overwritten below.
        const AssignmentGrading held = heldValue(config.assignments, entry.id);
        // Undo expects the value the step left behind, redo the value the step started from.
        // Anything else means the entry has changed since, and it stays as it is.
        if (!held.sameValue(valueOf(back ? entry.after : entry.before, entry.id))) {
            ++replayed.kept;
            continue;
        }
        AssignmentGrading record = valueOf(back ? entry.before : entry.after, entry.id);
        // The step's record dates from when the change was made. Its value is wanted, but
        // `unknown` comes from the entry as it is now, and the stamp has to be later than the one
        // held.
        record.unknown = held.unknown;
        record.stamp = laterThan(stamp, held.stamp);
        config.assignments.insert_or_assign(entry.id, std::move(record));
        ++replayed.assignments;
    }
    // `groups` selects both the counter and the kind that setClaims writes. Of 3 students in a
    // step with 1 changed since, 2 are added to `students` and 1 to `kept`, which all kinds share.
    const auto claims = [&](const auto& entries, const auto& held, bool groups) {
        std::vector<std::string> ids;
        std::vector<std::optional<std::string>> graders;
        applyClaims(entries, back, held, ids, graders, replayed.kept);
        (groups ? replayed.groups : replayed.students) += ids.size();
        if (!ids.empty())
            setClaims(config, ids, graders, groups);
    };
    claims(step.students, config.students, false);
    claims(step.groups, config.groups, true);
    replayed.applied = replayed.assignments + replayed.students + replayed.groups;
    return replayed;
}

QString ChangeHistory::text(Direction direction, const Replayed& replayed) {
    const bool back = direction == Direction::undo;
    if (replayed.applied == 0)
        return QStringLiteral("%1: %2 since")
            .arg(back ? QStringLiteral("Not undone") : QStringLiteral("Not redone"),
                 replayed.kept == 1 ? QStringLiteral("someone else changed it")
                                    : QStringLiteral("others changed these entries"));
    QStringList parts;
    if (replayed.assignments > 0)
        parts << counted(replayed.assignments, "assignment", "assignments");
    if (replayed.students > 0)
        parts << counted(replayed.students, "student", "students");
    if (replayed.groups > 0)
        parts << counted(replayed.groups, "group", "groups");
    // `applied` is the sum of the three counts, so past the return above at least one part exists
    // for takeLast(). One assignment, two students and one group read "1 assignment, 2 students
    // and 1 group"; a single part stands alone.
    QString what = parts.takeLast();
    if (!parts.isEmpty())
        what = parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + what;
    QString message = (back ? QStringLiteral("Undid the change to %1")
                            : QStringLiteral("Redid the change to %1"))
                          .arg(what);
    if (replayed.kept == 1)
        message += QStringLiteral("; 1 entry someone else changed since keeps that change");
    else if (replayed.kept > 1)
        message += QStringLiteral("; %1 entries others changed since keep their change")
                       .arg(replayed.kept);
    return message;
}

} // namespace velmora

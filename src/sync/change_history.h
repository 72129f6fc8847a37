#pragma once

#include "grading/config_file.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

struct ChangeStamp;

// This run's own changes of each course's configuration, in order, as the
// one door for changes made them: each change the entries it changed, as
// they were and as it left them. Undo puts back what a change replaced and
// redo what it made, each itself one change, and only on entries that still
// hold what the change (or its undo) left there: an entry a colleague
// changed since keeps the colleague's change.
class ChangeHistory {
public:
    // One entry a change changed: as it was and as it was left (none: not
    // in the file).
    template <typename Record>
    struct Entry {
        std::string id;
        std::optional<Record> before;
        std::optional<Record> after;
    };
    struct Step {
        std::vector<Entry<AssignmentGrading>> assignments;
        std::vector<Entry<StudentGrading>> students;
        std::vector<Entry<GroupGrading>> groups;
        bool empty() const { return assignments.empty() && students.empty() && groups.empty(); }
    };
    enum class Direction { undo, redo };

    // How a replay went: entries set back (or again), and those left
    // because they changed since.
    struct Replayed {
        std::size_t applied = 0;
        std::size_t kept = 0;
        // Of the entries applied, how many of each kind.
        std::size_t assignments = 0, students = 0, groups = 0;
    };

    // Sets students' or groups' claims within the change being made (the
    // claims as ClaimEdits sets them: a colleague's claim made meanwhile
    // keeps its place).
    using SetClaims = std::function<void(ConfigFile&, const std::vector<std::string>& ids,
                                         const std::vector<std::optional<std::string>>& graders,
                                         bool groups)>;

    // The entries `after` holds changed from `before`, by value (stamps
    // alone do not count).
    static Step difference(const ConfigFile& before, const ConfigFile& after);

    // Files a change made through the door. One that only takes back some
    // of the latest change (the snack bar's Undo) counts as its undo; any
    // other ends what there was to redo. Nothing is filed while a replay
    // runs.
    void record(const std::string& courseId, const ConfigFile& before, const ConfigFile& after);

    bool canUndo(const std::string& courseId) const;
    bool canRedo(const std::string& courseId) const;

    // Undoes or redoes the course's latest step: `change` is the door,
    // given the edit to make; the edit may not run (changes refused), and
    // then the step stays where it was. Gives back what the user is told.
    QString replay(const std::string& courseId, Direction direction,
                   const std::function<void(const std::function<void(ConfigFile&)>&)>& change,
                   const ChangeStamp& stamp, const SetClaims& setClaims);

    // Applies the step to `config` in the direction given (the edit a
    // replay makes).
    static Replayed apply(const Step& step, Direction direction, ConfigFile& config,
                          const ChangeStamp& stamp, const SetClaims& setClaims);
    // What the user is told after a replay.
    static QString text(Direction direction, const Replayed& replayed);

private:
    struct Course {
        std::vector<Step> undo;
        std::vector<Step> redo;
    };
    std::unordered_map<std::string, Course> m_courses;
    bool m_replaying = false;
};

} // namespace velmora

#include "allocation/work_split.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace velmora {

namespace {

// Weights are compared in whole thousandths so that equal shares tie exactly
// and the largest-remainder rounding never hinges on floating-point noise.
constexpr double kUnitsPerWeight = 1000.0;
// Keeps every product of the integer arithmetic below well inside 64 bits.
constexpr double kMaxWeight = 1'000'000.0;

template <typename Claims>
std::optional<std::string> staffClaim(const CourseInfo& course, const Claims& claims,
                                      const std::string& id) {
    const auto claim = claims.find(id);
    if (claim == claims.end() || !claim->second.graderId ||
        !course.staffById().contains(*claim->second.graderId))
        return std::nullopt;
    return std::optional<std::string>(std::in_place, *claim->second.graderId);
}

} // namespace

bool WorkSplit::listsBefore(const Entry& a, const Entry& b) {
    if (const int order = a.sortName.compare(b.sortName); order != 0)
        return order < 0;
    // Canvas ids are digit strings without leading zeros: the shorter is the smaller.
    if (a.id.size() != b.id.size())
        return a.id.size() < b.id.size();
    return a.id < b.id;
}

std::vector<WorkSplit::Entry> WorkSplit::entriesOf(const CourseInfo& course, Kind kind) {
    const ConfigFile& config = course.configFile();
    std::vector<Entry> entries;
    // Keys view the ids held by the course, which outlive this call.
    std::unordered_map<std::string_view, std::size_t> indexOf;

    if (kind == Kind::students) {
        const auto& students = course.studentsById();
        entries.reserve(students.size());
        indexOf.reserve(students.size());
        for (const auto& [id, enrollment] : students) {
            indexOf.emplace(id, entries.size());
            Entry entry;
            entry.id = id;
            entry.sortName = enrollment->user ? enrollment->user->name : std::string();
            entry.graderId = staffClaim(course, config.students, id);
            entries.push_back(std::move(entry));
        }
    } else {
        const auto& groups = course.groupsById();
        entries.reserve(groups.size());
        indexOf.reserve(groups.size());
        for (const auto& [id, group] : groups) {
            indexOf.emplace(id, entries.size());
            Entry entry;
            entry.id = id;
            entry.sortName = group->name;
            entry.graderId = staffClaim(course, config.groups, id);
            entries.push_back(std::move(entry));
        }
    }

    const Grading followsClaim = kind == Kind::students ? Grading::byStudent : Grading::byGroup;
    // Submissions of one assignment tend to come together: remembering the
    // last assignment saves most lookups of its mode.
    const std::string* lastAssignment = nullptr;
    bool lastCounts = false;
    std::unordered_set<std::string> countedGroups;
    for (const SubmissionPtr& submission : course.ungradedSubmissions()) {
        if (!lastAssignment || *lastAssignment != submission->assignmentId) {
            const auto mode = config.assignments.find(submission->assignmentId);
            lastAssignment = &submission->assignmentId;
            lastCounts = mode != config.assignments.end() && mode->second.grading == followsClaim;
        }
        if (!lastCounts)
            continue;
        const std::string* owner = kind == Kind::students
                                       ? &submission->userId
                                       : (submission->groupId ? &*submission->groupId : nullptr);
        if (!owner)
            continue;
        // A group graded as one is one entry in its grader's queue, whatever
        // the number of its members' submissions.
        if (kind == Kind::groups && course.gradedGroupOf(*submission) &&
            !countedGroups.insert(submission->assignmentId + '\n' + *owner).second)
            continue;
        if (const auto it = indexOf.find(*owner); it != indexOf.end())
            ++entries[it->second].ungraded;
    }
    return entries;
}

WorkSplit::Result WorkSplit::divide(const CourseInfo& course, Kind kind,
                                    const std::vector<Grader>& graders, Scope scope,
                                    const std::optional<std::string>& groupSet) {
    std::vector<Entry> entries = entriesOf(course, kind);
    if (kind == Kind::groups && groupSet)
        std::erase_if(entries, [&](const Entry& entry) {
            const GroupPtr group = course.group(entry.id);
            return !group || CourseInfo::groupSetOf(*group) != *groupSet;
        });
    return divide(entries, graders, scope);
}

// The number of entries per grader comes first: n·w/W by largest remainder,
// ties to the grader given first. Then the entries go out heaviest first
// (ties in list order), each to the grader who, among those with room left,
// would carry the least ungraded work per unit of weight after taking it.
// Taking the largest pieces first is what keeps the final loads close: the
// light entries that come last fill the gaps. O(n log n + n·g).
WorkSplit::Result WorkSplit::divide(const std::vector<Entry>& entries,
                                    const std::vector<Grader>& graders, Scope scope) {
    Result result;
    const auto fail = [&result](std::string why) {
        result.error = std::move(why);
        return result;
    };
    if (graders.empty())
        return fail("Choose at least one staff member to share the work.");

    const std::size_t graderCount = graders.size();
    std::vector<std::int64_t> units(graderCount);
    std::int64_t totalUnits = 0;
    std::unordered_map<std::string_view, std::size_t> graderIndex;
    graderIndex.reserve(graderCount);
    for (std::size_t i = 0; i < graderCount; ++i) {
        const double weight = graders[i].weight;
        if (!(weight >= 0.0 && weight <= kMaxWeight))
            return fail("A weight must be a number from 0 to 1,000,000.");
        if (!graderIndex.emplace(graders[i].id, i).second)
            return fail("A staff member is listed twice.");
        units[i] = std::llround(weight * kUnitsPerWeight);
        totalUnits += units[i];
    }
    if (totalUnits == 0)
        return fail("Every weight is 0, so nobody would take any work.");

    result.shares.resize(graderCount);
    for (std::size_t i = 0; i < graderCount; ++i)
        result.shares[i].graderId = graders[i].id;

    std::vector<const Entry*> divided;
    divided.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (scope == Scope::all || !entry.graderId) {
            divided.push_back(&entry);
        } else if (const auto it = graderIndex.find(*entry.graderId); it != graderIndex.end()) {
            Share& share = result.shares[it->second];
            ++share.entries;
            share.ungraded += entry.ungraded;
        }
    }
    std::sort(divided.begin(), divided.end(),
              [](const Entry* a, const Entry* b) { return listsBefore(*a, *b); });

    const auto n = static_cast<std::int64_t>(divided.size());
    std::vector<std::int64_t> room(graderCount);
    std::vector<std::int64_t> remainder(graderCount);
    std::int64_t left = n;
    for (std::size_t i = 0; i < graderCount; ++i) {
        room[i] = n * units[i] / totalUnits;
        remainder[i] = n * units[i] % totalUnits;
        left -= room[i];
    }
    // The remainders add up to `left` whole shares, each below one, so only
    // graders with a positive remainder (and so a positive weight) get one.
    std::vector<std::size_t> byRemainder(graderCount);
    std::iota(byRemainder.begin(), byRemainder.end(), std::size_t{0});
    std::stable_sort(byRemainder.begin(), byRemainder.end(),
                     [&](std::size_t a, std::size_t b) { return remainder[a] > remainder[b]; });
    for (std::int64_t k = 0; k < left; ++k)
        ++room[byRemainder[static_cast<std::size_t>(k)]];

    std::vector<std::uint32_t> heaviestFirst(divided.size());
    std::iota(heaviestFirst.begin(), heaviestFirst.end(), std::uint32_t{0});
    std::stable_sort(heaviestFirst.begin(), heaviestFirst.end(),
                     [&](std::uint32_t a, std::uint32_t b) {
                         return divided[a]->ungraded > divided[b]->ungraded;
                     });

    std::vector<std::int64_t> load(graderCount, 0);
    std::vector<std::uint32_t> graderOf(divided.size());
    for (const std::uint32_t k : heaviestFirst) {
        const std::int64_t work = divided[k]->ungraded;
        std::size_t best = graderCount;
        for (std::size_t i = 0; i < graderCount; ++i) {
            if (room[i] == 0)
                continue;
            // (load_i + work) / units_i < (load_best + work) / units_best, without division.
            if (best == graderCount ||
                (load[i] + work) * units[best] < (load[best] + work) * units[i])
                best = i;
        }
        // The rooms add up to the number of entries, so some grader has room.
        --room[best];
        load[best] += work;
        graderOf[k] = static_cast<std::uint32_t>(best);
    }

    result.claims.reserve(divided.size());
    for (std::size_t k = 0; k < divided.size(); ++k) {
        Share& share = result.shares[graderOf[k]];
        ++share.addedEntries;
        share.addedUngraded += divided[k]->ungraded;
        result.claims.push_back({divided[k]->id, share.graderId});
    }
    for (Share& share : result.shares) {
        share.entries += share.addedEntries;
        share.ungraded += share.addedUngraded;
    }
    return result;
}

} // namespace velmora

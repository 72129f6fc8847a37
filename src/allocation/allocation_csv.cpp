#include "allocation/allocation_csv.h"

#include "support/csv_table.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace velmora {

namespace {

// What a students file is read by. The export adds the student's sections
// after the SIS id, for the reader; reading leaves them aside, so a file with
// or without them reads the same.
constexpr std::array<std::string_view, 5> kStudentColumns = {"Name", "Login", "SIS ID",
                                                             "Grader name", "Grader login"};
constexpr std::array<std::string_view, 1> kStudentExtraColumns = {"Section"};
constexpr std::array<std::string_view, 6> kStudentExportColumns = {
    "Name", "Login", "SIS ID", "Section", "Grader name", "Grader login"};
constexpr std::array<std::string_view, 3> kGroupColumns = {"Name", "Grader name", "Grader login"};

// The same order as the split's lists: by name, then by id with shorter
// (smaller) Canvas ids first.
bool listsBefore(std::string_view nameA, std::string_view idA, std::string_view nameB,
                 std::string_view idB) {
    if (const int order = nameA.compare(nameB); order != 0)
        return order < 0;
    if (idA.size() != idB.size())
        return idA.size() < idB.size();
    return idA < idB;
}

std::string_view nameOf(const EnrollmentPtr& enrollment) {
    return enrollment->user ? std::string_view(enrollment->user->name) : std::string_view();
}

std::string_view loginOf(const EnrollmentPtr& enrollment) {
    return enrollment->user && enrollment->user->hasLoginId
               ? std::string_view(enrollment->user->loginId)
               : std::string_view();
}

std::string_view sisIdOf(const EnrollmentPtr& enrollment) {
    return enrollment->user && enrollment->user->hasSisUserId
               ? std::string_view(enrollment->user->sisUserId)
               : std::string_view();
}

// `graderOf(id)` gives the claim of an entry id: null for none.
template <typename GraderOf>
std::string writeStudents(const CourseInfo& course, const GraderOf& graderOf) {
    std::vector<EnrollmentPtr> students = course.students();
    std::sort(students.begin(), students.end(), [](const EnrollmentPtr& a, const EnrollmentPtr& b) {
        return listsBefore(nameOf(a), a->userId, nameOf(b), b->userId);
    });
    std::string out = CsvTable::start(kStudentExportColumns);
    out.reserve(students.size() * 80);
    std::string sections;
    for (const EnrollmentPtr& student : students) {
        const std::optional<std::string>* claim = graderOf(student->userId);
        const EnrollmentPtr grader = claim && *claim ? course.ta(**claim) : nullptr;
        sections.clear();
        for (const std::string& sectionId : course.sectionsOf(student->userId))
            sections += (sections.empty() ? "" : "; ") + course.sectionName(sectionId);
        const std::array<std::string_view, 6> fields = {
            nameOf(student),
            loginOf(student),
            sisIdOf(student),
            sections,
            grader ? nameOf(grader) : std::string_view(),
            grader ? loginOf(grader) : std::string_view()};
        CsvTable::appendRow(out, fields);
    }
    return out;
}

template <typename GraderOf>
std::string writeGroups(const CourseInfo& course, const GraderOf& graderOf) {
    std::vector<GroupPtr> groups = course.groups();
    std::sort(groups.begin(), groups.end(), [](const GroupPtr& a, const GroupPtr& b) {
        return listsBefore(a->name, a->id, b->name, b->id);
    });
    std::string out = CsvTable::start(kGroupColumns);
    out.reserve(groups.size() * 48);
    for (const GroupPtr& group : groups) {
        const std::optional<std::string>* claim = graderOf(group->id);
        const EnrollmentPtr grader = claim && *claim ? course.ta(**claim) : nullptr;
        const std::array<std::string_view, 3> fields = {
            group->name, grader ? nameOf(grader) : std::string_view(),
            grader ? loginOf(grader) : std::string_view()};
        CsvTable::appendRow(out, fields);
    }
    return out;
}

auto fromClaims(const AllocationCsv::Claims& claims) {
    return [&claims](const std::string& id) -> const std::optional<std::string>* {
        const auto it = claims.find(id);
        return it == claims.end() ? nullptr : &it->second;
    };
}

template <typename Records> auto fromConfig(const Records& records) {
    return [&records](const std::string& id) -> const std::optional<std::string>* {
        const auto it = records.find(id);
        return it == records.end() ? nullptr : &it->second.graderId;
    };
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The ids filed under one key (a login, an SIS id, a name), in the order
// they were filed.
struct Hits {
    std::vector<const std::string*> ids;
};

// The ids filed under both keys.
std::vector<const std::string*> inBoth(const Hits& one, const Hits& other) {
    std::vector<const std::string*> both;
    for (const std::string* id : one.ids)
        if (std::any_of(other.ids.begin(), other.ids.end(),
                        [id](const std::string* same) { return *same == *id; }))
            both.push_back(id);
    return both;
}

class Index {
public:
    // Keys are trimmed as the file's fields are: a stray space on either side
    // must not keep a row from its entry.
    void add(std::string_view key, const std::string& id) {
        key = CsvTable::trimmed(key);
        if (key.empty())
            return;
        m_hits[key].ids.push_back(&id);
    }
    const Hits& find(std::string_view key) const {
        static const Hits none;
        const auto it = m_hits.find(key);
        return it == m_hits.end() ? none : it->second;
    }
    // Whether the course shows this key for anyone at all.
    bool shown() const { return !m_hits.empty(); }

private:
    // Keys view strings held by the course, which outlives the index.
    std::unordered_map<std::string_view, Hits> m_hits;
};

using Problem = AllocationCsv::Problem;

// An entry or a grader found for a row, or why none was.
struct Found {
    const std::string* id = nullptr;
    std::optional<Problem::Kind> problem;
    std::string why;

    static Found fail(Problem::Kind kind, std::string why) {
        return {nullptr, kind, std::move(why)};
    }
};

// The one id filed under `key`, or why there is none. `one` and `many` name
// what is looked for ("student", "students"), `keyName` the key ("login",
// "SIS id", "name").
Found lookUp(const Index& index, std::string_view key, std::string_view one, std::string_view many,
             std::string_view keyName) {
    const Hits& hits = index.find(key);
    if (hits.ids.size() == 1)
        return {hits.ids.front(), std::nullopt, {}};
    const bool byName = keyName == "name";
    const std::string what = (byName ? " named " : " " + std::string(keyName) + " ") + quoted(key);
    if (hits.ids.empty())
        return Found::fail(Problem::Kind::unmatched,
                           "No " + std::string(one) + (byName ? " is" : " has") + what + ".");
    return Found::fail(Problem::Kind::ambiguous, std::to_string(hits.ids.size()) + " " +
                                                     std::string(many) +
                                                     (byName ? " are" : " have") + what + ".");
}

struct StaffIndex {
    Index byLogin;
    Index byName;

    explicit StaffIndex(const CourseInfo& course) {
        for (const auto& [id, enrollment] : course.staffById()) {
            byLogin.add(loginOf(enrollment), id);
            byName.add(nameOf(enrollment), id);
        }
    }

    // Found with no id and no problem: the row leaves the entry unclaimed.
    Found graderOf(std::string_view name, std::string_view login) const {
        if (!login.empty() && byLogin.shown())
            return lookUp(byLogin, login, "staff member", "staff members", "login");
        if (!name.empty()) {
            Found found = lookUp(byName, name, "staff member", "staff members", "name");
            if (found.problem == Problem::Kind::ambiguous)
                found.why += " Add the grader's login.";
            return found;
        }
        if (!login.empty())
            return lookUp(byLogin, login, "staff member", "staff members", "login");
        return {};
    }
};

// Adds the row as matched, or as a problem when the entry or the grader is
// not found or the entry was listed before.
void file(AllocationCsv::Import& import, std::unordered_map<std::string_view, int>& firstLine,
          const CsvTable::Row& row, const Found& entry, const Found& grader,
          std::string_view listed) {
    const Found& failed = entry.problem ? entry : grader;
    if (failed.problem) {
        import.problems.push_back({*failed.problem, row.line, failed.why});
        return;
    }
    const auto [it, first] = firstLine.emplace(*entry.id, row.line);
    if (!first) {
        import.problems.push_back(
            {Problem::Kind::ambiguous, row.line,
             std::string(listed) + " again; first on line " + std::to_string(it->second) + "."});
        return;
    }
    import.rows.push_back(
        {row.line, *entry.id, grader.id ? std::optional<std::string>(*grader.id) : std::nullopt});
}

} // namespace

std::string AllocationCsv::exportStudents(const CourseInfo& course) {
    return writeStudents(course, fromConfig(course.configFile().students));
}

std::string AllocationCsv::exportStudents(const CourseInfo& course, const Claims& claims) {
    return writeStudents(course, fromClaims(claims));
}

std::string AllocationCsv::exportGroups(const CourseInfo& course) {
    return writeGroups(course, fromConfig(course.configFile().groups));
}

std::string AllocationCsv::exportGroups(const CourseInfo& course, const Claims& claims) {
    return writeGroups(course, fromClaims(claims));
}

AllocationCsv::Import AllocationCsv::importStudents(const CourseInfo& course,
                                                    std::string_view text) {
    const std::vector<CsvTable::Row> rows =
        CsvTable::read(text, kStudentColumns, kStudentExtraColumns);

    Index byLogin;
    Index bySisId;
    Index byName;
    for (const auto& [id, enrollment] : course.studentsById()) {
        byLogin.add(loginOf(enrollment), id);
        bySisId.add(sisIdOf(enrollment), id);
        byName.add(nameOf(enrollment), id);
    }
    const StaffIndex staff(course);

    const auto studentOf = [&](const CsvTable::Row& row) -> Found {
        const std::string_view name = CsvTable::trimmed(row.fields[0]);
        const std::string_view login = byLogin.shown() ? CsvTable::trimmed(row.fields[1]) : "";
        const std::string_view sisId = bySisId.shown() ? CsvTable::trimmed(row.fields[2]) : "";
        if (login.empty() && sisId.empty()) {
            if (name.empty())
                return Found::fail(Problem::Kind::unmatched, "The row names no student.");
            Found found = lookUp(byName, name, "student", "students", "name");
            if (found.problem == Problem::Kind::ambiguous)
                found.why += " Add a login or SIS id.";
            return found;
        }
        const Found byLoginFound =
            login.empty() ? Found{} : lookUp(byLogin, login, "student", "students", "login");
        if (sisId.empty()) {
            Found found = byLoginFound;
            if (found.problem != Problem::Kind::ambiguous)
                return found;
            // Where the SIS id is not shown: of the students who share the
            // login, the one the row names.
            if (const auto both = inBoth(byLogin.find(login), byName.find(name)); both.size() == 1)
                return {both.front(), std::nullopt, {}};
            if (bySisId.shown())
                found.why += " Add the SIS id.";
            return found;
        }
        if (byLoginFound.problem == Problem::Kind::unmatched)
            return byLoginFound;
        const Found bySisFound = lookUp(bySisId, sisId, "student", "students", "SIS id");
        if (login.empty() || bySisFound.problem == Problem::Kind::unmatched)
            return bySisFound;
        // Canvas keeps a login unique only within one authentication
        // provider, so students of a course may share one; an SIS id is
        // unique in the account. The row names the student both lead to.
        const std::vector<const std::string*> both =
            inBoth(byLogin.find(login), bySisId.find(sisId));
        if (both.size() == 1)
            return {both.front(), std::nullopt, {}};
        if (both.empty())
            return Found::fail(Problem::Kind::ambiguous, "Login " + quoted(login) + " and SIS id " +
                                                             quoted(sisId) +
                                                             " belong to different students.");
        return bySisFound;
    };

    Import import;
    std::unordered_map<std::string_view, int> firstLine;
    for (const CsvTable::Row& row : rows)
        file(import, firstLine, row, studentOf(row),
             staff.graderOf(CsvTable::trimmed(row.fields[3]), CsvTable::trimmed(row.fields[4])),
             "Student listed");
    return import;
}

AllocationCsv::Import AllocationCsv::importGroups(const CourseInfo& course, std::string_view text) {
    const std::vector<CsvTable::Row> rows = CsvTable::read(text, kGroupColumns);

    Index byName;
    for (const auto& [id, group] : course.groupsById())
        byName.add(group->name, id);
    const StaffIndex staff(course);

    Import import;
    std::unordered_map<std::string_view, int> firstLine;
    for (const CsvTable::Row& row : rows) {
        const std::string_view name = CsvTable::trimmed(row.fields[0]);
        const Found group = name.empty()
                                ? Found::fail(Problem::Kind::unmatched, "The row names no group.")
                                : lookUp(byName, name, "group", "groups", "name");
        file(import, firstLine, row, group,
             staff.graderOf(CsvTable::trimmed(row.fields[1]), CsvTable::trimmed(row.fields[2])),
             "Group listed");
    }
    return import;
}

} // namespace velmora

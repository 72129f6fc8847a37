#include "allocation/allocation_csv.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <csv.h>
#include <new>
#include <span>
#include <unordered_map>

namespace velmora {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 5> kStudentColumns = {"Name", "Login", "SIS ID",
                                                             "Grader name", "Grader login"};
constexpr std::array<std::string_view, 3> kGroupColumns = {"Name", "Grader name", "Grader login"};

// ---- Formula signs

// A spreadsheet takes a cell that starts with one of these for a formula
// and runs it, so such a cell is written after an apostrophe (the OWASP
// rule for CSV files). Spreadsheets show the apostrophe; reading takes it
// off again.
constexpr std::string_view kFormulaSigns = "=+-@\t\r";

bool startsWithSign(std::string_view field) {
    return !field.empty() && kFormulaSigns.find(field.front()) != std::string_view::npos;
}

// The cell's text without the apostrophe that protects a formula sign (or
// an apostrophe of the text itself). Any other apostrophe is the text's own,
// as in "'t Hart".
std::string_view unprotected(std::string_view field) {
    if (field.size() < 2 || field.front() != '\'')
        return field;
    const std::string_view rest = field.substr(1);
    return startsWithSign(rest) || rest.front() == '\'' ? rest : field;
}

// ---- Writing

void appendField(std::string& out, std::string_view field) {
    // Marked whenever reading would otherwise change the text: reading takes
    // the mark off, so the text comes back as it was.
    const bool mark = startsWithSign(field) || unprotected(field) != field;
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        if (mark)
            out += '\'';
        out += field;
        return;
    }
    out += '"';
    if (mark)
        out += '\'';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendRow(std::string& out, std::span<const std::string_view> fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        appendField(out, fields[i]);
    }
    out += "\r\n";
}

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
    std::string out(kBom);
    out.reserve(students.size() * 64);
    appendRow(out, kStudentColumns);
    for (const EnrollmentPtr& student : students) {
        const std::optional<std::string>* claim = graderOf(student->userId);
        const EnrollmentPtr grader = claim && *claim ? course.ta(**claim) : nullptr;
        const std::array<std::string_view, 5> fields = {
            nameOf(student), loginOf(student), sisIdOf(student),
            grader ? nameOf(grader) : std::string_view(),
            grader ? loginOf(grader) : std::string_view()};
        appendRow(out, fields);
    }
    return out;
}

template <typename GraderOf>
std::string writeGroups(const CourseInfo& course, const GraderOf& graderOf) {
    std::vector<GroupPtr> groups = course.groups();
    std::sort(groups.begin(), groups.end(), [](const GroupPtr& a, const GroupPtr& b) {
        return listsBefore(a->name, a->id, b->name, b->id);
    });
    std::string out(kBom);
    out.reserve(groups.size() * 48);
    appendRow(out, kGroupColumns);
    for (const GroupPtr& group : groups) {
        const std::optional<std::string>* claim = graderOf(group->id);
        const EnrollmentPtr grader = claim && *claim ? course.ta(**claim) : nullptr;
        const std::array<std::string_view, 3> fields = {
            group->name, grader ? nameOf(grader) : std::string_view(),
            grader ? loginOf(grader) : std::string_view()};
        appendRow(out, fields);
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

// ---- Reading

struct TableRow {
    int line = 0;
    std::vector<std::string> fields;
};

// Collects libcsv's fields and rows, each row with the line it starts on.
// Nothing may be thrown through libcsv's C frames: a failed allocation is
// kept and rethrown once the parser has returned.
struct TableBuilder {
    std::vector<TableRow> rows;
    std::vector<std::string> fields;
    int rowStart = 0; // 0 between rows
    bool outOfMemory = false;

    static void onField(void* data, std::size_t size, void* self) {
        auto* builder = static_cast<TableBuilder*>(self);
        try {
            builder->fields.emplace_back(data ? static_cast<const char*>(data) : "",
                                         data ? size : 0);
        } catch (const std::bad_alloc&) {
            builder->outOfMemory = true;
        }
    }
    static void onRowEnd(int, void* self) {
        auto* builder = static_cast<TableBuilder*>(self);
        try {
            builder->rows.push_back({builder->rowStart, std::move(builder->fields)});
        } catch (const std::bad_alloc&) {
            builder->outOfMemory = true;
        }
        builder->fields.clear();
        builder->rowStart = 0;
    }
    void checkMemory() const {
        if (outOfMemory)
            throw std::bad_alloc();
    }
};

bool isUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int length;
        std::uint32_t point;
        std::uint32_t least;
        if ((*p & 0xE0) == 0xC0) {
            length = 2, point = *p & 0x1F, least = 0x80;
        } else if ((*p & 0xF0) == 0xE0) {
            length = 3, point = *p & 0x0F, least = 0x800;
        } else if ((*p & 0xF8) == 0xF0) {
            length = 4, point = *p & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            point = point << 6 | (p[k] & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and points beyond Unicode are not UTF-8.
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        p += length;
    }
    return true;
}

// The rows of a CSV text, checked to be RFC 4180 (strict: a quote only opens
// or closes a field, spaces belong to the field). The text goes to libcsv a
// line at a time, which is how each row learns the line it starts on: libcsv
// itself keeps no count. A line ends at LF, CRLF or a lone CR, as libcsv ends
// rows; empty lines between rows are skipped.
std::vector<TableRow> readTable(std::string_view text) {
    if (text.starts_with(kBom))
        text.remove_prefix(kBom.size());

    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
        throw std::bad_alloc();
    struct Release {
        csv_parser* parser;
        ~Release() { csv_free(parser); }
    } release{&parser};
    csv_set_space_func(&parser, [](unsigned char) { return 0; });

    TableBuilder builder;
    int line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            end += 2;
        else
            end += 1;
        const std::string_view chunk = text.substr(pos, end - pos);
        pos = end;
        ++line;
        // CR and LF never occur inside a UTF-8 sequence, so no character is cut.
        if (!isUtf8(chunk))
            throw AllocationCsv::FileError(line, "the text is not UTF-8");
        if (builder.rowStart == 0 && chunk.find_first_not_of("\r\n") != std::string_view::npos)
            builder.rowStart = line;
        const std::size_t parsed =
            csv_parse(&parser, chunk.data(), chunk.size(), TableBuilder::onField,
                      TableBuilder::onRowEnd, &builder);
        builder.checkMemory();
        if (parsed != chunk.size()) {
            if (csv_error(&parser) == CSV_ENOMEM)
                throw std::bad_alloc();
            throw AllocationCsv::FileError(
                line, "a quote inside a field that is not quoted, or text after a closing quote");
        }
    }
    const int finished = csv_fini(&parser, TableBuilder::onField, TableBuilder::onRowEnd, &builder);
    builder.checkMemory();
    if (finished != 0)
        throw AllocationCsv::FileError(builder.rowStart, "a quoted field is never closed");
    return std::move(builder.rows);
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool sameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The rows after the header, each with as many fields as there are columns
// and without the apostrophes that protect formula signs; rows left blank (as
// spreadsheets write them) are dropped.
std::vector<TableRow> bodyOf(std::string_view text, std::span<const std::string_view> columns) {
    std::vector<TableRow> rows = readTable(text);
    const auto checkWidth = [&](const TableRow& row) {
        if (row.fields.size() != columns.size())
            throw AllocationCsv::FileError(row.line, "expected " + std::to_string(columns.size()) +
                                                         " columns, found " +
                                                         std::to_string(row.fields.size()));
    };
    std::string header;
    for (const std::string_view column : columns)
        header += (header.empty() ? "" : ", ") + std::string(column);
    if (rows.empty())
        throw AllocationCsv::FileError(1, "the file is empty; expected the header row: " + header);
    checkWidth(rows.front());
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!sameLetters(trimmed(rows.front().fields[i]), columns[i]))
            throw AllocationCsv::FileError(rows.front().line, "expected the header row: " + header);

    std::vector<TableRow> body;
    body.reserve(rows.size() - 1);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        TableRow& row = rows[r];
        if (std::all_of(row.fields.begin(), row.fields.end(),
                        [](const std::string& field) { return trimmed(field).empty(); }))
            continue;
        checkWidth(row);
        for (std::string& field : row.fields)
            if (const std::string_view text = unprotected(field); text.size() != field.size())
                field.erase(0, 1);
        body.push_back(std::move(row));
    }
    return body;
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
        key = trimmed(key);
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
          const TableRow& row, const Found& entry, const Found& grader, std::string_view listed) {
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

AllocationCsv::FileError::FileError(int line, const std::string& problem)
    : std::runtime_error("line " + std::to_string(line) + ": " + problem)
    , m_line(line) {}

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
    const std::vector<TableRow> rows = bodyOf(text, kStudentColumns);

    Index byLogin;
    Index bySisId;
    Index byName;
    for (const auto& [id, enrollment] : course.studentsById()) {
        byLogin.add(loginOf(enrollment), id);
        bySisId.add(sisIdOf(enrollment), id);
        byName.add(nameOf(enrollment), id);
    }
    const StaffIndex staff(course);

    const auto studentOf = [&](const TableRow& row) -> Found {
        const std::string_view name = trimmed(row.fields[0]);
        const std::string_view login = byLogin.shown() ? trimmed(row.fields[1]) : "";
        const std::string_view sisId = bySisId.shown() ? trimmed(row.fields[2]) : "";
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
    for (const TableRow& row : rows)
        file(import, firstLine, row, studentOf(row),
             staff.graderOf(trimmed(row.fields[3]), trimmed(row.fields[4])), "Student listed");
    return import;
}

AllocationCsv::Import AllocationCsv::importGroups(const CourseInfo& course, std::string_view text) {
    const std::vector<TableRow> rows = bodyOf(text, kGroupColumns);

    Index byName;
    for (const auto& [id, group] : course.groupsById())
        byName.add(group->name, id);
    const StaffIndex staff(course);

    Import import;
    std::unordered_map<std::string_view, int> firstLine;
    for (const TableRow& row : rows) {
        const std::string_view name = trimmed(row.fields[0]);
        const Found group = name.empty()
                                ? Found::fail(Problem::Kind::unmatched, "The row names no group.")
                                : lookUp(byName, name, "group", "groups", "name");
        file(import, firstLine, row, group,
             staff.graderOf(trimmed(row.fields[1]), trimmed(row.fields[2])), "Group listed");
    }
    return import;
}

} // namespace velmora

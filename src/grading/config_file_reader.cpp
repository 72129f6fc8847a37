#include "grading/config_file_reader.h"

#include "json/date_time.h"
#include "json/json_body_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <type_traits>

namespace velmora {

namespace {

// The member holding an entry's own id, by record.
template <typename Record> struct IdMember;
template <> struct IdMember<AssignmentGrading> {
    static constexpr std::string_view name = "assignmentId";
    static constexpr auto field = &AssignmentGrading::assignmentId;
};
template <> struct IdMember<StudentGrading> {
    static constexpr std::string_view name = "studentId";
    static constexpr auto field = &StudentGrading::studentId;
};
template <> struct IdMember<GroupGrading> {
    static constexpr std::string_view name = "groupId";
    static constexpr auto field = &GroupGrading::groupId;
};

} // namespace

std::optional<ConfigFile> ConfigFileReader::tryRead(std::string_view text) {
    ConfigFileReader reader(text);
    ConfigFile file;
    if (!reader.file(file))
        return std::nullopt;
    return file;
}

ConfigFileReader::ConfigFileReader(std::string_view text)
    : JsonTextCursor(text) {}

bool ConfigFileReader::file(ConfigFile& out) {
    // As JsonBodyReader: a byte order mark only at the very start.
    skipByteOrderMark();
    skipBlanks();
    if (!at('{'))
        return false;
    ++m_p;
    skipBlanks();
    enum : unsigned { assignments = 1, students = 2, groups = 4 };
    unsigned seen = 0;
    // No section at all is for fromJson to report.
    if (at('}'))
        return false;
    for (;;) {
        if (!memberName())
            return false;
        unsigned bit = 0;
        if (m_name == "assignments")
            bit = assignments;
        else if (m_name == "students")
            bit = students;
        else if (m_name == "groups")
            bit = groups;
        if (bit) {
            // A repeated section would be read here as the two merged; the
            // document keeps only the last.
            if ((seen & bit) || !at('{'))
                return false;
            seen |= bit;
            const bool read = bit == assignments ? section(out.assignments)
                              : bit == students  ? section(out.students)
                                                 : section(out.groups);
            if (!read)
                return false;
        } else if (!unknownMember(std::popcount(seen), out.unknown, 1)) {
            return false;
        }
        if (const Next next = separator('}'); next != Next::more) {
            if (next == Next::bad)
                return false;
            break;
        }
    }
    skipBlanks();
    return m_p == m_end && seen == (assignments | students | groups);
}

// A section's object, from its opening brace.
template <typename Record> bool ConfigFileReader::section(IdMap<Record>& out) {
    if (!enterContainer('}'))
        return true;
    for (;;) {
        if (!memberName())
            return false;
        std::string id(m_name);
        if (!at('{'))
            return false;
        // A repeated id: the document keeps the first place with the last
        // value; simpler to leave it to the document.
        auto [place, added] = out.try_emplace(std::move(id));
        if (!added || !entry(place.value()))
            return false;
        if (const Next next = separator('}'); next != Next::more)
            return next == Next::closed;
    }
}

// One entry's object, from its opening brace, read as Record::fromJson reads
// it when it does not throw.
template <typename Record> bool ConfigFileReader::entry(Record& out) {
    constexpr bool graded = std::is_same_v<Record, AssignmentGrading>;
    enum : unsigned { id = 1, grading = 2, graderId = 4, changedAt = 8, changedBy = 16 };
    unsigned seen = 0;
    bool stringAt = false;
    bool stringBy = false;
    if (enterContainer('}')) {
        for (;;) {
            if (!memberName())
                return false;
            unsigned bit = 0;
            if (m_name == IdMember<Record>::name)
                bit = id;
            else if (graded && m_name == "grading")
                bit = grading;
            else if (m_name == "graderId")
                bit = graderId;
            else if (m_name == "changedAt")
                bit = changedAt;
            else if (m_name == "changedBy")
                bit = changedBy;
            // The document would hold the last of repeated members; each is
            // checked here as it comes, so leave them to it.
            if (seen & bit)
                return false;
            seen |= bit;
            switch (bit) {
            case id:
                if (at('"')) {
                    ++m_p;
                    if (!string(out.*IdMember<Record>::field))
                        return false;
                } else if (word("null")) {
                    out.*IdMember<Record>::field = "null";
                } else {
                    return false;
                }
                break;
            case grading:
                if (at('"')) {
                    ++m_p;
                    if (!string(m_value))
                        return false;
                    const auto named =
                        std::find_if(allGradings.begin(), allGradings.end(),
                                     [this](Grading mode) { return gradingName(mode) == m_value; });
                    if constexpr (graded) {
                        if (named != allGradings.end())
                            out.grading = *named;
                        else
                            out.newerGrading = m_value;
                    }
                } else if (!word("null")) {
                    return false;
                }
                break;
            case graderId:
                if (!stringOrNull(out.graderId))
                    return false;
                break;
            case changedAt:
            case changedBy: {
                // Of any other type the entry is unstamped, not wrong.
                const bool isString = at('"');
                if (isString) {
                    ++m_p;
                    if (!string(bit == changedAt ? m_changedAt : m_changedBy))
                        return false;
                } else if (!skipValue(3)) {
                    return false;
                }
                (bit == changedAt ? stringAt : stringBy) = isString;
                break;
            }
            default:
                if (!unknownMember(std::popcount(seen), out.unknown, 3))
                    return false;
            }
            if (const Next next = separator('}'); next != Next::more) {
                if (next == Next::bad)
                    return false;
                break;
            }
        }
    }
    // An absent id reads as the text form of absent, as a null one.
    if (!(seen & id))
        out.*IdMember<Record>::field = "null";
    if constexpr (graded)
        out.takeGradeBy();
    if (stringAt && stringBy) {
        // As ChangeStamp::read: a zoneless time would be each copy's own.
        if (const auto time = DateTime::parse(m_changedAt); time && time->isUtc())
            out.stamp = ChangeStamp{time->toEpochMicros(), m_changedBy};
    }
    return true;
}


// The value of a member this copy does not read, whose name is in m_name,
// kept in `out` after the `known` members read before it. A repeated name is
// left to the document, which keeps the first place with the last value.
bool ConfigFileReader::unknownMember(int known, UnknownMembers& out, int depth) {
    std::string name(m_name);
    if (out.contains(name))
        return false;
    const char* const start = m_p;
    if (!skipValue(depth))
        return false;
    try {
        out.add(std::size_t(known), std::move(name),
                JsonBodyReader::parse(std::string_view(start, std::size_t(m_p - start))));
    } catch (const FormatError&) {
        return false;
    }
    return true;
}

bool ConfigFileReader::stringOrNull(std::optional<std::string>& out) {
    if (at('"')) {
        ++m_p;
        return string(out.emplace());
    }
    out.reset();
    return word("null");
}




} // namespace velmora

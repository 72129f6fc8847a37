#include "grading/config_file.h"

#include "json/json_body_reader.h"
#include "grading/config_file_reader.h"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace velmora {

namespace {

template <typename Record> IdMap<Record> readSection(const Json& json, const char* key) {
    const Json* section = json::member(json, key);
    if (!section)
        throw FormatError(key, "required object is missing");
    if (!section->is_object())
        throw FormatError(key, std::string("expected an object, got ") + section->type_name());
    IdMap<Record> map;
    map.reserve(section->size());
    for (const auto& [id, value] : section->items()) {
        try {
            map.insert_or_assign(id, Record::fromJson(value));
        } catch (const FormatError& error) {
            throw error.within(std::string(key) + "." + id);
        }
    }
    return map;
}

template <typename Record> Json writeSection(const IdMap<Record>& map) {
    Json section = Json::object();
    // The map's keys are unique: appended as they are, without the object's
    // lookup by key, which is linear in nlohmann's ordered object.
    using Members = std::vector<std::pair<const std::string, Json>>;
    auto& members = static_cast<Members&>(section.get_ref<Json::object_t&>());
    members.reserve(map.size());
    for (const auto& [id, record] : map)
        members.emplace_back(id, record.toJson());
    return section;
}

// The file's text is written here directly rather than dumped from toJson():
// for a large course the document costs far more to build and free than the
// text does to write. Other copies compare and merge what they download, so
// every byte stays what Json::dump writes (compact, UTF-8 unescaped, invalid
// UTF-8 replaced by U+FFFD); tst_config_file holds the two side by side.

// How many bytes from `p` on begin a well-formed UTF-8 character (RFC 3629,
// the characters Json::dump passes through), and how many the character needs
// in all; `needed` is 0 for a byte no character starts with.
struct Utf8Start {
    std::size_t valid;
    std::size_t needed;
};

Utf8Start utf8Start(const unsigned char* p, const unsigned char* end) {
    const unsigned lead = *p;
    std::size_t needed = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 2;
    } else if (lead == 0xE0) {
        needed = 3;
        low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        needed = 3;
    } else if (lead == 0xED) {
        needed = 3;
        high = 0x9F;
    } else if (lead == 0xF0) {
        needed = 4;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        needed = 4;
    } else if (lead == 0xF4) {
        needed = 4;
        high = 0x8F;
    } else {
        return {1, 0};
    }
    std::size_t valid = 1;
    while (valid < needed && p + valid != end && p[valid] >= low && p[valid] <= high) {
        low = 0x80;
        high = 0xBF;
        ++valid;
    }
    return {valid, needed};
}

bool plainByte(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// `text` as a JSON string. A broken character gives one U+FFFD for as much of
// it as could start a character, and reading goes on at the byte that broke
// it, as in Json::dump.
void appendString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    out += '"';
    while (p != end) {
        const auto* const run = p;
        while (p != end && plainByte(*p))
            ++p;
        out.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c >= 0x80) {
            const auto [valid, needed] = utf8Start(p, end);
            if (valid == needed)
                out.append(reinterpret_cast<const char*>(p), valid);
            else
                out += "\xEF\xBF\xBD";
            p += valid;
            continue;
        }
        ++p;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default: // the other control characters
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out += '"';
}

void appendNullable(std::string& out, const std::optional<std::string>& text) {
    if (text)
        appendString(out, *text);
    else
        out += "null";
}

// changedAtText() without its snprintf, which took two thirds of the time of
// writing a stamped configuration. Its "%04d" stays four digits within the
// years 0 to 9999; any other year is left to it.
void appendChangedAt(std::string& out, const ChangeStamp& stamp) {
    using namespace std::chrono;
    constexpr auto micros = [](year y) {
        return duration_cast<microseconds>(sys_days(y / January / 1).time_since_epoch()).count();
    };
    constexpr std::int64_t first = micros(year(0));
    constexpr std::int64_t last = micros(year(10000));
    if (stamp.changedAtMicros < first || stamp.changedAtMicros >= last) {
        appendString(out, stamp.changedAtText());
        return;
    }
    const sys_time<microseconds> time{microseconds(stamp.changedAtMicros)};
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const std::int64_t clock = (time - day).count();
    char text[] = "\"0000-00-00T00:00:00.000000Z\"";
    const auto put = [&text](std::size_t at, std::size_t digits, std::int64_t value) {
        for (std::size_t i = at + digits; i-- > at; value /= 10)
            text[i] = char('0' + value % 10);
    };
    put(1, 4, int(date.year()));
    put(6, 2, unsigned(date.month()));
    put(9, 2, unsigned(date.day()));
    put(12, 2, clock / 3'600'000'000);
    put(15, 2, clock / 60'000'000 % 60);
    put(18, 2, clock / 1'000'000 % 60);
    put(21, 6, clock % 1'000'000);
    out.append(text, sizeof text - 1);
}

// The grader, the stamp and the members this copy does not know, which
// follow as many known members as they followed where they came from;
// `written` known members are written already.
template <typename Record>
void appendGraderAndStamp(std::string& out, const Record& entry, std::size_t written) {
    out += R"(,"graderId":)";
    appendNullable(out, entry.graderId);
    ++written;
    entry.unknown.appendAt(out, written, !entry.stamp);
    if (!entry.stamp)
        return;
    out += R"(,"changedAt":)";
    appendChangedAt(out, *entry.stamp);
    entry.unknown.appendAt(out, ++written, false);
    out += R"(,"changedBy":)";
    appendString(out, entry.stamp->changedBy);
    entry.unknown.appendAt(out, ++written, true);
}

// An entry's members in the order of its toJson().
void appendEntry(std::string& out, const AssignmentGrading& entry) {
    out += '{';
    entry.unknown.appendFirst(out);
    out += R"("assignmentId":)";
    appendString(out, entry.assignmentId);
    entry.unknown.appendAt(out, 1, false);
    out += R"(,"grading":)";
    if (entry.newerGrading)
        appendString(out, *entry.newerGrading);
    else
        appendString(out, gradingName(entry.grading));
    entry.unknown.appendAt(out, 2, false);
    appendGraderAndStamp(out, entry, 2);
    if (entry.gradeBy) {
        out += R"(,"gradeBy":)";
        appendString(out, AssignmentGrading::dateText(*entry.gradeBy));
    }
    out += '}';
}

// A student's or group's entry: its id under `idKey` (with its colon), the
// grader and the stamp.
template <typename Record>
void appendClaimEntry(std::string& out, const Record& entry, std::string_view idKey,
                      const std::string& id) {
    out += '{';
    entry.unknown.appendFirst(out);
    out += idKey;
    appendString(out, id);
    entry.unknown.appendAt(out, 1, false);
    appendGraderAndStamp(out, entry, 1);
    out += '}';
}

void appendEntry(std::string& out, const StudentGrading& entry) {
    appendClaimEntry(out, entry, R"("studentId":)", entry.studentId);
}

void appendEntry(std::string& out, const GroupGrading& entry) {
    appendClaimEntry(out, entry, R"("groupId":)", entry.groupId);
}

template <typename Record> void appendSection(std::string& out, const IdMap<Record>& map) {
    out += '{';
    bool first = true;
    for (const auto& [id, entry] : map) {
        if (!first)
            out += ',';
        first = false;
        appendString(out, id);
        out += ':';
        appendEntry(out, entry);
    }
    out += '}';
}

// The section's text length when nothing needs escaping, so that the text is
// allocated once: the ids twice, the grader and the stamp, and what the
// member names and punctuation take at most.
template <typename Record> std::size_t sectionSize(const IdMap<Record>& map) {
    std::size_t size = 2;
    for (const auto& [id, entry] : map) {
        size += 2 * id.size() + 64;
        if (entry.graderId)
            size += entry.graderId->size();
        if (entry.stamp)
            size += entry.stamp->changedBy.size() + 64;
    }
    return size;
}

} // namespace

ConfigFile ConfigFile::fromJson(const Json& json) {
    json::requireObject(json);
    ConfigFile file;
    file.assignments = readSection<AssignmentGrading>(json, "assignments");
    file.students = readSection<StudentGrading>(json, "students");
    file.groups = readSection<GroupGrading>(json, "groups");
    file.unknown = UnknownMembers::read(json, members);
    return file;
}

Json ConfigFile::toJson() const {
    Json json = Json::object();
    json["assignments"] = writeSection(assignments);
    json["students"] = writeSection(students);
    json["groups"] = writeSection(groups);
    return unknown.placedIn(std::move(json));
}

ConfigFile ConfigFile::fromText(std::string_view text) {
    if (std::optional<ConfigFile> file = ConfigFileReader::tryRead(text))
        return std::move(*file);
    // Whatever the one pass does not take, including every error.
    return fromJson(JsonBodyReader::parse(text));
}

std::string ConfigFile::toText() const {
    std::string out;
    out.reserve(48 + sectionSize(assignments) + sectionSize(students) + sectionSize(groups));
    out += '{';
    unknown.appendFirst(out);
    out += R"("assignments":)";
    appendSection(out, assignments);
    unknown.appendAt(out, 1, false);
    out += R"(,"students":)";
    appendSection(out, students);
    unknown.appendAt(out, 2, false);
    out += R"(,"groups":)";
    appendSection(out, groups);
    unknown.appendAt(out, 3, true);
    out += '}';
    return out;
}

} // namespace velmora

#include "json/json_body_reader.h"

#include <array>
#include <charconv>
#include <unordered_set>

namespace velmora {

namespace {

// Moves what `scratch` holds from `base` on into the container that closes,
// at its final size.
template <typename Scratch, typename Container>
void takeFrom(Scratch& scratch, std::size_t base, Container& into) {
    const auto first = scratch.begin() + std::ptrdiff_t(base);
    into.reserve(std::size_t(scratch.end() - first));
    for (auto it = first; it != scratch.end(); ++it)
        into.emplace_back(std::move(*it));
    scratch.erase(first, scratch.end());
}

} // namespace

Json JsonBodyReader::parse(std::string_view text) {
    if (std::optional<Json> read = tryRead(text))
        return std::move(*read);
    return json::parse(text);
}

std::optional<Json> JsonBodyReader::tryRead(std::string_view text) {
    return JsonBodyReader(text).read();
}

JsonBodyReader::JsonBodyReader(std::string_view text)
    : JsonTextCursor(text) {
    // Canvas's objects have a few dozen members, its pages up to 100 elements.
    m_members.reserve(64);
    m_elements.reserve(128);
}

void JsonBodyReader::skipByteOrderMark() {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(m_p, std::size_t(m_end - m_p)).starts_with(byteOrderMark))
        m_p += byteOrderMark.size();
}

std::optional<Json> JsonBodyReader::read() {
    skipByteOrderMark();
    Json out;
    skipBlanks();
    if (!value(out, 0))
        return std::nullopt;
    skipBlanks();
    if (m_p != m_end)
        return std::nullopt;
    return out;
}

bool JsonBodyReader::value(Json& out, int depth) {
    if (m_p == m_end)
        return false;
    switch (*m_p) {
    case '{':
        return object(out, depth + 1);
    case '[':
        return array(out, depth + 1);
    case '"': {
        ++m_p;
        std::string text;
        if (!string(text))
            return false;
        out = Json(std::move(text));
        return true;
    }
    case 't':
        out = true;
        return word("true");
    case 'f':
        out = false;
        return word("false");
    case 'n':
        out = nullptr;
        return word("null");
    default:
        return number(out);
    }
}

bool JsonBodyReader::object(Json& out, int depth) {
    if (depth > json::maxNesting)
        return false;
    ++m_p;
    const std::size_t base = m_members.size();
    // One bit per key hash: a key whose bit is unset is new to the object,
    // one whose bit is set is looked for among the keys read so far. Canvas's
    // objects have a few dozen members, so a look is rare. Past a few hundred
    // members, a set of the keys.
    std::array<std::uint64_t, 16> seen{};
    constexpr std::size_t fewMembers = 256;
    std::unordered_set<std::string> keys;
    skipBlanks();
    if (at('}')) {
        ++m_p;
    } else {
        for (;;) {
            if (!at('"'))
                return false;
            ++m_p;
            std::string key;
            if (!string(key))
                return false;
            std::uint32_t hash = 2166136261u;
            for (const char c : key)
                hash = (hash ^ std::uint8_t(c)) * 16777619u;
            std::uint64_t& word = seen[(hash >> 6) & 15];
            const std::uint64_t bit = std::uint64_t(1) << (hash & 63);
            // A duplicate: json::parse keeps the first place, the last value.
            if (!keys.empty()) {
                if (!keys.insert(key).second)
                    return false;
            } else if (word & bit) {
                for (std::size_t i = base; i < m_members.size(); ++i) {
                    if (m_members[i].first == key)
                        return false;
                }
            }
            word |= bit;
            if (keys.empty() && m_members.size() - base == fewMembers) {
                keys.reserve(4 * fewMembers);
                for (std::size_t i = base; i < m_members.size(); ++i)
                    keys.insert(m_members[i].first);
                keys.insert(key);
            }
            skipBlanks();
            if (!at(':'))
                return false;
            ++m_p;
            skipBlanks();
            Json member;
            if (!value(member, depth))
                return false;
            m_members.emplace_back(std::move(key), std::move(member));
            if (const Next next = separator('}'); next != Next::more) {
                if (next == Next::bad)
                    return false;
                break;
            }
        }
    }
    out = Json(Json::value_t::object);
    takeFrom(m_members, base, out.get_ref<Json::object_t&>());
    return true;
}

bool JsonBodyReader::array(Json& out, int depth) {
    if (depth > json::maxNesting)
        return false;
    ++m_p;
    const std::size_t base = m_elements.size();
    skipBlanks();
    if (at(']')) {
        ++m_p;
    } else {
        for (;;) {
            Json element;
            if (!value(element, depth))
                return false;
            m_elements.push_back(std::move(element));
            if (const Next next = separator(']'); next != Next::more) {
                if (next == Next::bad)
                    return false;
                break;
            }
        }
    }
    out = Json(Json::value_t::array);
    takeFrom(m_elements, base, out.get_ref<Json::array_t&>());
    return true;
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? as json::parse types it:
// unsigned without a sign, signed with one, double with a fraction or an
// exponent.
bool JsonBodyReader::number(Json& out) {
    const char* start = m_p;
    const NumberKind kind = scanNumber();
    if (kind == NumberKind::bad)
        return false;
    const bool negative = kind == NumberKind::signedInteger;
    const bool integral = kind != NumberKind::floating;
    // Out of range: json::parse turns an integer into a double, refuses an
    // infinite one and rounds a tiny one to zero; it decides those.
    const auto read = [&](auto& number) {
        const auto [end, error] = std::from_chars(start, m_p, number);
        if (error != std::errc() || end != m_p)
            return false;
        out = number;
        return true;
    };
    if (!integral) {
        Json::number_float_t number;
        return read(number);
    }
    if (negative) {
        Json::number_integer_t number;
        return read(number);
    }
    Json::number_unsigned_t number;
    return read(number);
}

} // namespace velmora

#include "json/json_body_reader.h"

#include <array>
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
        return number(&out);
    }
}

bool JsonBodyReader::object(Json& out, int depth) {
    if (depth > json::maxNesting)
        return false;
    const std::size_t base = m_members.size();
    // One bit per key hash: a key whose bit is unset is new to the object,
    // one whose bit is set is looked for among the keys read so far. Canvas's
    // objects have a few dozen members, so a look is rare. Past a few hundred
    // members, a set of the keys.
    std::array<std::uint64_t, 16> seen{};
    constexpr std::size_t fewMembers = 256;
    std::unordered_set<std::string> keys;
    if (enterContainer('}')) {
        for (;;) {
            if (!memberName())
                return false;
            std::string key(m_name);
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
    const std::size_t base = m_elements.size();
    if (enterContainer(']')) {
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

} // namespace velmora

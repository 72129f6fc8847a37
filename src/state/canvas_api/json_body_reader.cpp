#include "json_body_reader.h"

#include <charconv>
#include <cstring>
#include <unordered_set>

namespace velmora {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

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

// True when none of the eight bytes is a quote, a backslash, a control
// character or part of a multi-byte character.
bool plainBlock(const char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    const std::uint64_t quote = w ^ (ones * '"');
    const std::uint64_t backslash = w ^ (ones * '\\');
    const std::uint64_t special = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                                  ((w - ones * 0x20) & ~w) | w;
    return (special & highs) == 0;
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
    : m_p(text.data())
    , m_end(text.data() + text.size()) {
    // Canvas's objects have a few dozen members, its pages up to 100 elements.
    m_members.reserve(64);
    m_elements.reserve(128);
}

std::optional<Json> JsonBodyReader::read() {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(m_p, std::size_t(m_end - m_p)).starts_with(byteOrderMark))
        m_p += byteOrderMark.size();
    Json out;
    skipBlanks();
    if (!value(out, 0))
        return std::nullopt;
    skipBlanks();
    if (m_p != m_end)
        return std::nullopt;
    return out;
}

void JsonBodyReader::skipBlanks() {
    while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
        ++m_p;
}

// After a member or element: a comma (more follow), the container's closing
// bracket, or anything else, which is not JSON.
JsonBodyReader::Next JsonBodyReader::separator(char close) {
    skipBlanks();
    if (at(',')) {
        ++m_p;
        skipBlanks();
        return Next::more;
    }
    if (at(close)) {
        ++m_p;
        return Next::closed;
    }
    return Next::bad;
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

bool JsonBodyReader::word(std::string_view text) {
    if (std::size_t(m_end - m_p) < text.size() || std::memcmp(m_p, text.data(), text.size()))
        return false;
    m_p += text.size();
    return true;
}

bool JsonBodyReader::object(Json& out, int depth) {
    if (depth > json::maxNesting)
        return false;
    ++m_p;
    const std::size_t base = m_members.size();
    // One bit per key hash: a key whose bit is unset is new to the object.
    // Past a few dozen members every bit is set; then a set of the keys.
    std::uint64_t seen = 0;
    constexpr std::size_t fewMembers = 32;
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
            const std::uint64_t bit = std::uint64_t(1)
                                      << ((key.size() * 7 + (key.empty() ? 0 : key.back())) & 63);
            // A duplicate: json::parse keeps the first place, the last value.
            if (!keys.empty()) {
                if (!keys.insert(key).second)
                    return false;
            } else if (seen & bit) {
                for (std::size_t i = base; i < m_members.size(); ++i) {
                    if (m_members[i].first == key)
                        return false;
                }
            }
            seen |= bit;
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

// The rest of a string after its opening quote.
bool JsonBodyReader::string(std::string& out) {
    const char* start = m_p;
    for (;;) {
        while (m_end - m_p >= 8 && plainBlock(m_p))
            m_p += 8;
        if (m_p == m_end)
            return false;
        const auto c = static_cast<unsigned char>(*m_p);
        if (c == '"') {
            out = std::string(start, m_p);
            ++m_p;
            return true;
        }
        if (c == '\\' || c < 0x20 || c >= 0x80) {
            out = std::string(start, m_p);
            return escapedString(out);
        }
        ++m_p;
    }
}

// The rest of a string with escapes or multi-byte characters.
bool JsonBodyReader::escapedString(std::string& out) {
    for (;;) {
        if (m_p == m_end)
            return false;
        const auto c = static_cast<unsigned char>(*m_p);
        if (c == '"') {
            ++m_p;
            return true;
        }
        if (c == '\\') {
            if (m_end - m_p < 2)
                return false;
            const char escaped = m_p[1];
            m_p += 2;
            switch (escaped) {
            case '"':
            case '\\':
            case '/':
                out += escaped;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                if (!unicodeEscape(out))
                    return false;
                break;
            default:
                return false;
            }
        } else if (c < 0x20) {
            return false;
        } else if (c < 0x80) {
            out += char(c);
            ++m_p;
        } else {
            const int length = utf8Sequence();
            if (length == 0)
                return false;
            out.append(m_p, std::size_t(length));
            m_p += length;
        }
    }
}

// Four hex digits; -1 when they are not.
int JsonBodyReader::hex4() {
    if (m_end - m_p < 4)
        return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = m_p[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + digit;
    }
    m_p += 4;
    return value;
}

// After a backslash and "u": the code point, a surrogate pair taken whole, as UTF-8.
bool JsonBodyReader::unicodeEscape(std::string& out) {
    int code = hex4();
    if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF))
        return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
        if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
            return false;
        m_p += 2;
        const int low = hex4();
        if (low < 0xDC00 || low > 0xDFFF)
            return false;
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    return true;
}

// The length of the well-formed UTF-8 character at m_p (RFC 3629: no overlong
// forms, surrogates or code points above U+10FFFF), else 0.
int JsonBodyReader::utf8Sequence() const {
    const auto byte = [this](int i) {
        return m_end - m_p > i ? static_cast<unsigned char>(m_p[i]) : 0u;
    };
    const auto in = [&byte](int i, unsigned low, unsigned high) {
        return byte(i) >= low && byte(i) <= high;
    };
    const unsigned lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF)
        return in(1, 0x80, 0xBF) ? 2 : 0;
    if (lead == 0xE0)
        return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (lead == 0xED)
        return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (lead == 0xF0)
        return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3)
        return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (lead == 0xF4)
        return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? as json::parse types it:
// unsigned without a sign, signed with one, double with a fraction or an
// exponent.
bool JsonBodyReader::number(Json& out) {
    const char* start = m_p;
    const bool negative = at('-');
    if (negative)
        ++m_p;
    if (at('0')) {
        ++m_p;
    } else if (m_p != m_end && isDigit(*m_p)) {
        while (m_p != m_end && isDigit(*m_p))
            ++m_p;
    } else {
        return false;
    }
    bool integral = true;
    if (at('.')) {
        ++m_p;
        if (m_p == m_end || !isDigit(*m_p))
            return false;
        while (m_p != m_end && isDigit(*m_p))
            ++m_p;
        integral = false;
    }
    if (at('e') || at('E')) {
        ++m_p;
        if (at('+') || at('-'))
            ++m_p;
        if (m_p == m_end || !isDigit(*m_p))
            return false;
        while (m_p != m_end && isDigit(*m_p))
            ++m_p;
        integral = false;
    }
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

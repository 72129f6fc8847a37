#include "json/json_text_cursor.h"

#include "json/json_fields.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace velmora {

namespace {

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

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

JsonTextCursor::JsonTextCursor(std::string_view text)
    : m_p(text.data())
    , m_end(text.data() + text.size()) {}

void JsonTextCursor::skipByteOrderMark() {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(m_p, std::size_t(m_end - m_p)).starts_with(byteOrderMark))
        m_p += byteOrderMark.size();
}

bool JsonTextCursor::enterContainer(char close) {
    ++m_p;
    skipBlanks();
    if (!at(close))
        return true;
    ++m_p;
    return false;
}

void JsonTextCursor::skipBlanks() {
    while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
        ++m_p;
}

bool JsonTextCursor::word(std::string_view text) {
    if (std::size_t(m_end - m_p) < text.size() || std::memcmp(m_p, text.data(), text.size()))
        return false;
    m_p += text.size();
    return true;
}

// Moves over the plain run of a string's rest, up to its closing quote or its
// first escape, control or multi-byte character; false at the end of the text.
bool JsonTextCursor::plainRun() {
    for (;;) {
        while (m_end - m_p >= 8 && plainBlock(m_p))
            m_p += 8;
        if (m_p == m_end)
            return false;
        const auto c = static_cast<unsigned char>(*m_p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
            return true;
        ++m_p;
    }
}

// The rest of a string after its opening quote.
bool JsonTextCursor::string(std::string& out) {
    const char* start = m_p;
    if (!plainRun())
        return false;
    out.assign(start, m_p);
    if (*m_p != '"')
        return escapedString(out);
    ++m_p;
    return true;
}

// The rest of a string nobody reads: checked as string() checks it, copied
// only from its first escape or multi-byte character on.
bool JsonTextCursor::skipString() {
    if (!plainRun())
        return false;
    if (*m_p != '"') {
        m_skipped.clear();
        return escapedString(m_skipped);
    }
    ++m_p;
    return true;
}

// The rest of a string with escapes or multi-byte characters.
bool JsonTextCursor::escapedString(std::string& out) {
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
int JsonTextCursor::hex4() {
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
bool JsonTextCursor::unicodeEscape(std::string& out) {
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
int JsonTextCursor::utf8Sequence() const {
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

// One digit or more; false when there is none.
bool JsonTextCursor::digits() {
    if (m_p == m_end || !isDigit(*m_p))
        return false;
    while (m_p != m_end && isDigit(*m_p))
        ++m_p;
    return true;
}

JsonTextCursor::NumberKind JsonTextCursor::scanNumber() {
    const bool negative = at('-');
    if (negative)
        ++m_p;
    if (at('0'))
        ++m_p;
    else if (!digits())
        return NumberKind::bad;
    bool integral = true;
    if (at('.')) {
        ++m_p;
        if (!digits())
            return NumberKind::bad;
        integral = false;
    }
    if (at('e') || at('E')) {
        ++m_p;
        if (at('+') || at('-'))
            ++m_p;
        if (!digits())
            return NumberKind::bad;
        integral = false;
    }
    if (!integral)
        return NumberKind::floating;
    return negative ? NumberKind::signedInteger : NumberKind::unsignedInteger;
}

// A member's name and the colon after it, the name into m_name.
bool JsonTextCursor::memberName() {
    if (!at('"'))
        return false;
    const char* const start = ++m_p;
    // Plain ASCII is taken as it stands; anything else is decoded and checked.
    if (plainRun() && at('"')) {
        m_name = std::string_view(start, std::size_t(m_p - start));
        ++m_p;
    } else {
        m_p = start;
        if (!string(m_decodedName))
            return false;
        m_name = m_decodedName;
    }
    skipBlanks();
    if (!at(':'))
        return false;
    ++m_p;
    skipBlanks();
    return true;
}

// After a member or element: a comma (more follow), the container's closing
// bracket, or anything else, which is not JSON.
JsonTextCursor::Next JsonTextCursor::separator(char close) {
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

// Steps over a value nobody reads, checking it as the document reader would:
// what it refuses must not pass here. `depth` is that of the enclosing
// container. Repeated keys do not matter in a value that is not read.
bool JsonTextCursor::skipValue(int depth) {
    if (m_p == m_end)
        return false;
    switch (*m_p) {
    case '{':
    case '[': {
        const char close = *m_p == '{' ? '}' : ']';
        if (depth + 1 > json::maxNesting)
            return false;
        if (!enterContainer(close))
            return true;
        for (;;) {
            if (close == '}' && !memberName())
                return false;
            if (!skipValue(depth + 1))
                return false;
            if (const Next next = separator(close); next != Next::more)
                return next == Next::closed;
        }
    }
    case '"':
        ++m_p;
        return skipString();
    case 't':
        return word("true");
    case 'f':
        return word("false");
    case 'n':
        return word("null");
    default:
        return number(nullptr);
    }
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, taken only within the range
// of the type json::parse gives it: beyond it json::parse may refuse the
// number or keep it, and decides which.
bool JsonTextCursor::number(Json* out) {
    const char* start = m_p;
    const NumberKind kind = scanNumber();
    if (kind == NumberKind::bad)
        return false;
    const auto read = [&](auto number) {
        const auto [end, error] = std::from_chars(start, m_p, number);
        if (error != std::errc() || end != m_p)
            return false;
        if (out)
            *out = number;
        return true;
    };
    if (kind == NumberKind::floating)
        return read(Json::number_float_t());
    if (kind == NumberKind::signedInteger)
        return read(Json::number_integer_t());
    return read(Json::number_unsigned_t());
}

} // namespace velmora

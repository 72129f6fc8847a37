#include "canvas_reply.h"

#include <QStringDecoder>
#include <QStringList>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

namespace velmora {

namespace {

bool isUtf8(QByteArrayView charset) {
    return charset.compare("utf-8", Qt::CaseInsensitive) == 0 ||
           charset.compare("utf8", Qt::CaseInsensitive) == 0;
}

// Charsets that decode every ASCII byte to the same character: a body of
// ASCII bytes only is then its own UTF-8. An empty charset means Latin-1.
bool isAsciiCompatible(QByteArrayView charset) {
    for (const char* name : {"", "iso-8859-1", "latin1", "us-ascii", "ascii"}) {
        if (charset.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Reads a reply body of UTF-8 JSON into a Json in one pass: strings without
// escapes are copied as they stand and every object and array is allocated
// once at its final size. What it reads is exactly what json::parse gives
// (the same members in the same order, the same number types), but it takes
// plain valid JSON only: no byte order mark, no duplicate key, no number out
// of the range of its type, no nesting deeper than json::maxNesting, nothing
// but blanks after the value. For anything else read() gives nothing and
// json::parse decides, so those cases and every error stay its own.
class BodyReader {
public:
    explicit BodyReader(std::string_view text)
        : m_p(text.data())
        , m_end(text.data() + text.size()) {
        // Canvas's objects have a few dozen members, its pages up to 100 elements.
        m_members.reserve(64);
        m_elements.reserve(128);
    }

    std::optional<Json> read() {
        if (m_p != m_end && static_cast<unsigned char>(*m_p) == 0xEF)
            return std::nullopt; // a byte order mark
        Json out;
        skipBlanks();
        if (!value(out, 0))
            return std::nullopt;
        skipBlanks();
        if (m_p != m_end)
            return std::nullopt;
        return out;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void skipBlanks() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool at(char c) const { return m_p != m_end && *m_p == c; }

    // Moves what `scratch` holds from `base` on into the container that
    // closes, at its final size.
    template <typename Scratch, typename Container>
    static void takeFrom(Scratch& scratch, std::size_t base, Container& into) {
        const auto first = scratch.begin() + std::ptrdiff_t(base);
        into.reserve(std::size_t(scratch.end() - first));
        for (auto it = first; it != scratch.end(); ++it)
            into.emplace_back(std::move(*it));
        scratch.erase(first, scratch.end());
    }

    enum class Next { more, closed, bad };
    // After a member or element: a comma (more follow), the container's
    // closing bracket, or anything else, which is not JSON.
    Next separator(char close) {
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

    bool value(Json& out, int depth) {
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

    bool word(std::string_view text) {
        if (std::size_t(m_end - m_p) < text.size() || std::memcmp(m_p, text.data(), text.size()))
            return false;
        m_p += text.size();
        return true;
    }

    bool object(Json& out, int depth) {
        if (depth > json::maxNesting)
            return false;
        ++m_p;
        const std::size_t base = m_members.size();
        // One bit per key hash: a key whose bit is unset is new to the object.
        std::uint64_t seen = 0;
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
                const std::uint64_t bit =
                    std::uint64_t(1) << ((key.size() * 7 + (key.empty() ? 0 : key.back())) & 63);
                if (seen & bit) {
                    for (std::size_t i = base; i < m_members.size(); ++i) {
                        if (m_members[i].first == key)
                            return false; // json::parse keeps the first place, the last value
                    }
                }
                seen |= bit;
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

    bool array(Json& out, int depth) {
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

    // True when none of the eight bytes is a quote, a backslash, a control
    // character or part of a multi-byte character.
    static bool plainBlock(const char* p) {
        constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        const std::uint64_t quote = w ^ (ones * '"');
        const std::uint64_t backslash = w ^ (ones * '\\');
        const std::uint64_t special = ((quote - ones) & ~quote) |
                                      ((backslash - ones) & ~backslash) | ((w - ones * 0x20) & ~w) |
                                      w;
        return (special & highs) == 0;
    }

    // The rest of a string after its opening quote.
    bool string(std::string& out) {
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
    bool escapedString(std::string& out) {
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
    int hex4() {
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
    bool unicodeEscape(std::string& out) {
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

    // The length of the well-formed UTF-8 character at m_p (RFC 3629: no
    // overlong forms, surrogates or code points above U+10FFFF), else 0.
    int utf8Sequence() const {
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
    // unsigned without a sign, signed with one, double with a fraction or
    // an exponent.
    bool number(Json& out) {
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
        // Out of range: json::parse turns an integer into a double, refuses
        // an infinite one and rounds a tiny one to zero; it decides those.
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

    const char* m_p;
    const char* const m_end;
    // Members and elements read so far of the objects and arrays that are
    // open, innermost last; each container takes its own when it closes.
    std::vector<std::pair<std::string, Json>> m_members;
    std::vector<Json> m_elements;
};

// The Json of UTF-8 text, as json::parse gives it.
Json parseUtf8(QByteArrayView text) {
    const std::string_view view(text.data(), std::size_t(text.size()));
    if (std::optional<Json> read = BodyReader(view).read())
        return std::move(*read);
    return json::parse(view);
}

QString decode(const QByteArray& body, const QByteArray& charset) {
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromLatin1(body);
}

} // namespace

QByteArray CanvasReply::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

bool CanvasReply::hasHeader(QByteArrayView name) const {
    for (const auto& entry : headers) {
        if (entry.first == name)
            return true;
    }
    return false;
}

QByteArray CanvasReply::charset() const {
    const QByteArray contentType = header("content-type");
    // Parameters follow the media type: type/subtype; name=value; ...
    const QList<QByteArray> pieces = contentType.split(';');
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray parameter = pieces[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QString CanvasReply::text() const {
    return decode(body, charset());
}

Json CanvasReply::json() const {
    const QByteArray set = charset();
    // UTF-8 is what Canvas sends: parse the bytes as they are. The parser
    // rejects malformed UTF-8, as a strict decoder would. ASCII bytes in an
    // ASCII-compatible charset are UTF-8 already.
    if (isUtf8(set) || (isAsciiCompatible(set) && isAscii(body)))
        return parseUtf8(body);
    return parseUtf8(decode(body, set).toUtf8());
}

// What the server said about a refused request: the messages of Canvas's
// {"errors": [{"message": ...}]}, or {"message": ...}, or the first line of a
// plain-text body, else the reason phrase.
QString CanvasReply::serverMessage() const {
    QStringList messages;
    try {
        const Json body = json();
        if (body.is_object()) {
            if (const Json* errors = json::member(body, "errors"); errors && errors->is_array()) {
                for (const Json& error : *errors) {
                    const Json* message =
                        error.is_object() ? json::member(error, "message") : &error;
                    if (message && message->is_string())
                        messages << QString::fromStdString(message->get<std::string>());
                }
            }
            if (const Json* message = json::member(body, "message");
                messages.isEmpty() && message && message->is_string())
                messages << QString::fromStdString(message->get<std::string>());
        }
    } catch (const FormatError&) {
        // Throttling replies are plain text ("403 Forbidden (Rate Limit Exceeded)").
        const QString plain = text().trimmed();
        if (!plain.isEmpty() && header("content-type").startsWith("text/plain"))
            messages << plain.left(plain.indexOf(QLatin1Char('\n'))).left(200);
    }
    if (messages.isEmpty())
        return QString::fromLatin1(reason);
    return messages.join(QStringLiteral("; "));
}

} // namespace velmora

#pragma once

#include "json/json_fields.h"

#include <string>
#include <string_view>

namespace velmora {

// The position in a JSON text and the pieces every one-pass reader of it
// shares: blanks, literal words, and strings decoded exactly as json::parse
// decodes them (escapes, surrogate pairs, UTF-8 checked byte by byte). The
// readers build on it; each fails a text it does not take by returning
// false, and leaves the error's wording to json::parse.
class JsonTextCursor {
protected:
    explicit JsonTextCursor(std::string_view text);

    // Steps over a leading byte order mark, as json::parse does.
    void skipByteOrderMark();
    void skipBlanks();
    bool at(char c) const { return m_p != m_end && *m_p == c; }
    // The word, if the text goes on with it.
    bool word(std::string_view text);
    // The rest of a string after its opening quote, decoded into `out`.
    bool string(std::string& out);

    // Moves over a container's opening bracket and the blanks after it:
    // true when members or elements follow, false when the container closes
    // at once (its closing bracket `close` taken too).
    bool enterContainer(char close);
    // After a member or element: a comma (more follow), the container's
    // closing bracket, or anything else, which is not JSON.
    enum class Next { more, closed, bad };
    Next separator(char close);
    // A member's name and the colon after it, the name into m_name: the text
    // itself when it has no escapes, else its decoded form.
    bool memberName();
    // Steps over a value nobody reads, checking it as JsonBodyReader would:
    // what that refuses must not pass here. `depth` is that of the enclosing
    // container. Repeated keys do not matter in a value that is not read.
    bool skipValue(int depth);
    // A number taken only within the range of the type json::parse gives it,
    // into `out` as json::parse types it when `out` is given.
    bool number(Json* out);

    const char* m_p;
    const char* const m_end;
    std::string_view m_name;

private:
    // How json::parse types a number: unsigned without a sign, signed with
    // one, floating with a fraction or an exponent.
    enum class NumberKind { bad, unsignedInteger, signedInteger, floating };
    // Moves over -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; bad when the
    // text does not follow that grammar (the position is then undefined).
    NumberKind scanNumber();
    bool digits();
    bool plainRun();
    bool skipString();
    bool escapedString(std::string& out);
    int hex4();
    bool unicodeEscape(std::string& out);
    int utf8Sequence() const;

    // Scratch strings kept across values, so that stepping over one
    // allocates nothing once they have grown.
    std::string m_decodedName;
    std::string m_skipped;
};

} // namespace velmora

#pragma once

#include "json/json_fields.h"
#include "json/json_text_cursor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// Reads UTF-8 JSON text, such as a reply body, into a Json in one pass:
// strings without escapes are copied as they stand and every object and
// array is allocated once at its final size. What it reads is exactly what
// json::parse gives (the same members in the same order, the same number
// types), but it takes plain valid JSON only: no duplicate key, no number out
// of the range of its type, no nesting deeper than json::maxNesting, nothing
// but blanks after the value. A leading byte order mark is skipped, as
// json::parse skips it. Anything else it leaves to json::parse, so those
// cases and every error stay its own.
class JsonBodyReader : protected JsonTextCursor {
public:
    // The Json of the text, as json::parse gives it. Throws FormatError when
    // the text is not JSON.
    static Json parse(std::string_view text);
    // The one-pass reading alone: nothing for text it does not take.
    static std::optional<Json> tryRead(std::string_view text);

protected:
    explicit JsonBodyReader(std::string_view text);

    // A value within a container at `depth`, into `out`.
    bool value(Json& out, int depth);

private:
    std::optional<Json> read();

    bool object(Json& out, int depth);
    bool array(Json& out, int depth);

    // Members and elements read so far of the objects and arrays that are
    // open, innermost last; each container takes its own when it closes.
    std::vector<std::pair<std::string, Json>> m_members;
    std::vector<Json> m_elements;
};

} // namespace velmora

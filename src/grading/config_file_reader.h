#pragma once

#include "json/json_text_cursor.h"
#include "grading/config_file.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Reads the text of "velmora_config.json" straight into a ConfigFile in one
// pass. Going through a Json document costs several allocations per entry and
// as many frees; a course with 100,000 claims spent most of its reading time
// there.
//
// It takes only text that it reads exactly as
// ConfigFile::fromJson(JsonBodyReader::parse(text)) does: plain UTF-8 JSON
// whose three sections, each given once, are objects of entries with distinct
// ids, each entry an object whose members the records read are given once and
// are strings or null (a stamp member may be of any type, and members the
// records do not read may be anything, each name given once). Every file the
// application writes is such a text. Any other text it leaves to the document
// reader, which reads it or refuses it with its own FormatError.
class ConfigFileReader : private JsonTextCursor {
public:
    // The configuration, or nothing for text it does not take.
    static std::optional<ConfigFile> tryRead(std::string_view text);

private:
    explicit ConfigFileReader(std::string_view text);

    bool file(ConfigFile& out);
    template <typename Record> bool section(IdMap<Record>& out);
    template <typename Record> bool entry(Record& out);
    bool stringOrNull(std::optional<std::string>& out);
    bool unknownMember(int known, UnknownMembers& out, int depth);

    // Scratch strings kept across entries, so that reading one allocates
    // only what the entry keeps.
    std::string m_value;
    std::string m_changedAt;
    std::string m_changedBy;
};

} // namespace velmora

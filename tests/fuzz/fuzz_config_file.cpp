// Any bytes as "velmora_config.json": fromText reads them as the document
// reader does (the same configuration, or the same error), and what is read
// survives writing and reading back unchanged. The bytes' lines also serve as
// the strings of a configuration, whose text must be the dump of its document
// whatever bytes they hold.

#include "json/json_body_reader.h"
#include "grading/config_file.h"
#include "grading/config_file_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using velmora::ConfigFile;
using velmora::Json;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_config_file: %s\n", what);
    std::abort();
}

struct Outcome {
    std::optional<ConfigFile> file;
    std::string error;
};

template <typename Read> Outcome outcome(Read&& read) {
    try {
        return {read(), {}};
    } catch (const velmora::FormatError& error) {
        return {std::nullopt, error.what()};
    }
}

// Up to 32 lines, each the ids, grader and changedBy of an entry in every
// section, most stamped at a time drawn from the line: up to some 11,000
// years either side of 1970, past both ends of the four-digit years.
ConfigFile fromLines(std::string_view text) {
    ConfigFile file;
    for (int i = 0; i < 32 && !text.empty(); ++i) {
        const std::size_t end = text.find('\n');
        const std::string line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        std::uint64_t mix = 0;
        for (const char c : line)
            mix = mix * 131 + static_cast<unsigned char>(c);
        constexpr std::int64_t span = 350'000'000'000'000'000;
        std::optional<velmora::ChangeStamp> stamp;
        if (i % 4 != 3)
            stamp = velmora::ChangeStamp{std::int64_t(mix % std::uint64_t(2 * span)) - span, line};
        const std::optional<std::string> grader =
            i % 2 ? std::nullopt : std::optional<std::string>(line);
        file.assignments.insert_or_assign(
            line, velmora::AssignmentGrading{line, velmora::allGradings[std::size_t(i) % 5], grader,
                                             stamp});
        file.students.insert_or_assign(line, velmora::StudentGrading{line, grader, stamp});
        file.groups.insert_or_assign(line, velmora::GroupGrading{line, grader, stamp});
    }
    return file;
}

void checkWriting(const ConfigFile& file) {
    if (file.toText() != file.toJson().dump(-1, ' ', false, Json::error_handler_t::replace))
        fail("toText() is not the dump of toJson()");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkWriting(fromLines(text));

    const Outcome expected =
        outcome([text] { return ConfigFile::fromJson(velmora::JsonBodyReader::parse(text)); });
    // The one pass alone, where it takes the text: nothing may hide behind the
    // fallback to the document reader.
    if (const std::optional<ConfigFile> read = velmora::ConfigFileReader::tryRead(text)) {
        if (!expected.file)
            fail("the one pass read what the document reader refuses");
        if (!(*read == *expected.file))
            fail("the one pass read another configuration");
    }
    const Outcome got = outcome([text] { return ConfigFile::fromText(text); });
    if (got.file.has_value() != expected.file.has_value())
        fail(got.file ? "fromText read what the document reader refuses"
                      : "fromText refused what the document reader reads");
    if (got.error != expected.error)
        fail("fromText gave another error");
    if (!got.file)
        return 0;
    const ConfigFile& file = *got.file;
    if (!(file == *expected.file))
        fail("fromText read another configuration");
    checkWriting(file);

    // What we write must read back as the same maps, in the same order, and in
    // one pass. A FormatError here escapes and is reported as a crash.
    const std::string written = file.toText();
    const Json json = Json::parse(written, nullptr, false);
    if (json.is_discarded())
        fail("toText() is not JSON");
    const ConfigFile reread = ConfigFile::fromJson(json);
    if (!(reread == file))
        fail("the configuration read back differs from the one written");
    const std::optional<ConfigFile> rereadInOnePass = velmora::ConfigFileReader::tryRead(written);
    if (!rereadInOnePass || !(*rereadInOnePass == reread))
        fail("the one pass does not read back what was written");
    if (reread.toText() != written)
        fail("writing the configuration read back gives another text");
    return 0;
}

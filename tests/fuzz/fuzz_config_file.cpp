// Any bytes as "velmora_config.json": reading either fails with FormatError
// or gives a configuration that survives writing and reading back unchanged.

#include "config_file.h"
#include "fuzz_input.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_config_file: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velmora::ConfigFile;
    using velmora::Json;

    const std::optional<Json> input = velmora::fuzz::parseInput(data, size);
    if (!input)
        return 0;
    const Json& json = *input;

    ConfigFile file;
    try {
        file = ConfigFile::fromJson(json);
    } catch (const velmora::FormatError&) {
        return 0;
    }

    // What we write must read back as the same maps, in the same order. A
    // FormatError here escapes and is reported as a crash.
    const std::string text = file.toText();
    const Json written = Json::parse(text, nullptr, false);
    if (written.is_discarded())
        fail("toText() is not JSON");
    const ConfigFile reread = ConfigFile::fromJson(written);
    if (!(reread == file))
        fail("the configuration read back differs from the one written");
    if (reread.toText() != text)
        fail("writing the configuration read back gives another text");
    return 0;
}

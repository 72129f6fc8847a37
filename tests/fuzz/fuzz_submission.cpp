// Any bytes as one element of a submission list reply: reading either fails
// with FormatError or gives a whole Submission.

#include "canvas_api/submission.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velmora::Json;

    Json json;
    try {
        json = velmora::json::parse(
            std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const velmora::FormatError&) {
        return 0; // not JSON, or nested too deep: refused before reading
    }
    try {
        const velmora::Submission submission = velmora::Submission::fromJson(json);
        // The grader queue shows both times; a value the reader let through
        // must also be printable.
        (void)submission.submittedAt.toDisplayString();
        if (submission.gradedAt)
            (void)submission.gradedAt->toDisplayString();
    } catch (const velmora::FormatError&) {
    }
    return 0;
}

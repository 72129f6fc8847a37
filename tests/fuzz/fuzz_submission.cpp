// Any bytes as one element of a submission list reply: reading either fails
// with FormatError or gives a whole Submission.

#include "canvas/records/submission.h"
#include "fuzz_input.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velmora::Json;

    const std::optional<Json> input = velmora::fuzz::parseInput(data, size);
    if (!input)
        return 0;
    const Json& json = *input;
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

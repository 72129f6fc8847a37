// Any bytes as a submission list page: read in one pass it gives what its
// document gives, read element by element: the same records, the same ids,
// the same error.

#include "canvas/records/submission_page_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using velmora::SubmissionPageReader;

// The page as text, records whole; or its error.
std::string outcome(SubmissionPageReader::Page (*read)(std::string_view, std::size_t),
                    std::string_view text) {
    try {
        const SubmissionPageReader::Page page = read(text, 3);
        std::string shown = std::to_string(page.elements);
        for (const velmora::SubmissionPtr& submission : page.waiting)
            shown += ' ' + submission->toJson().dump(-1, ' ', false,
                                                     velmora::Json::error_handler_t::replace);
        for (const std::string& id : page.settled)
            shown += " settled " + id;
        return shown;
    } catch (const velmora::FormatError& error) {
        return "error " + error.key() + ": " + error.problem();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (outcome(SubmissionPageReader::read, text) !=
        outcome(SubmissionPageReader::readDocument, text)) {
        std::fprintf(stderr, "the one pass differs from the document\n");
        std::abort();
    }
    return 0;
}

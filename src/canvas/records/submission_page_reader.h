#pragma once

#include "json/json_body_reader.h"
#include "canvas/records/submission.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Reads one page of a submission list reply (a JSON array of submission
// objects) as a load keeps it: each element that waits for a grade
// (Submission::needsGrading) as a whole record, each other one as its id
// (and, when handed in, as a record too).
//
// A page is read in one pass straight from the text: only the members the
// records read are decoded, each into a value reused from element to
// element; the rest are checked and stepped over. No document of the page
// is built. Text it does not take that way (an element that is not an
// object, a member the records read given twice, anything JsonBodyReader
// leaves to json::parse) is read as a document instead, so that what a page
// gives, and every error, are exactly those of reading the document's
// elements one by one.
class SubmissionPageReader : private JsonBodyReader {
public:
    struct Page {
        std::size_t elements = 0;
        std::vector<SubmissionPtr> waiting;
        std::vector<std::string> settled;
        // The settled elements that were handed in (a submission time is
        // given), read whole for the times they carry; one that does not
        // read as a record is left out here and only counted as settled.
        std::vector<SubmissionPtr> handedIn;
    };

    // Throws FormatError for text that is not a JSON array, and for an
    // element that cannot be read, which it names by its index in the whole
    // list, counting this page's first as `first` ("[120].submitted_at").
    static Page read(std::string_view text, std::size_t first);
    // The one pass alone: nothing for text it does not take.
    static std::optional<Page> tryRead(std::string_view text, std::size_t first);
    // By way of the document alone: what read gives, always.
    static Page readDocument(std::string_view text, std::size_t first);

private:
    explicit SubmissionPageReader(std::string_view text);

    // False for text the one pass does not take. An element that cannot be
    // read leaves its error in `failure`; the rest of the page is still
    // checked, since text that is not JSON fails before any element does.
    bool page(Page& out, std::size_t first, std::optional<FormatError>& failure);
    bool element(Submission::Members& members);

    // Files the element whose members are given into `out`.
    static void take(const Submission::Members& members, Page& out);

    // The members' values, reused from element to element.
    std::array<Json, Submission::Members::count> m_values;
};

} // namespace velmora

/*
 * Sorts the elements of one submission list page into waiting records and settled ids. read tries
 * a single pass over the text first and parses a whole document when the pass declines; either way
 * each element's members go to take, which files them. The pass moves one inherited cursor
 * forward, so its calls must follow the order of the text. An element's error is held back until
 * the text has been checked to its end.
 */
#include "canvas/records/submission_page_reader.h"

namespace velmora {

namespace {

// The key of a member the records read, or count for any other.
Submission::Members::Key keyOf(std::string_view name) {
    using Members = Submission::Members;
    // A name's position is its Key, so names and the enum must keep the same order: "html_url" is
    // found at 4, which is htmlUrl.
    for (std::size_t key = 0; key < Members::count; ++key) {
        if (Members::names[key] == name)
            return Members::Key(key);
    }
    return Members::count;
}

// "[12]", built piece by piece: "[" + std::to_string(n) + "]" trips GCC 12's
// -Wrestrict false positive in optimised builds.
std::string indexLabel(std::size_t index) {
    std::string label(1, '[');
    label += std::to_string(index);
    label += ']';
    return label;
}

} // namespace

SubmissionPageReader::Page SubmissionPageReader::read(std::string_view text, std::size_t first) {
    if (std::optional<Page> page = tryRead(text, first))
        return std::move(*page);
    return readDocument(text, first);
}

std::optional<SubmissionPageReader::Page> SubmissionPageReader::tryRead(std::string_view text,
                                                                         std::size_t first) {
    Page page;
    std::optional<FormatError> failure;
    // What a declined pass has filed so far, and an error it may hold, are dropped with these
    // locals, so readDocument starts from nothing.
    if (!SubmissionPageReader(text).page(page, first, failure))
        return std::nullopt;
    if (failure)
        throw *failure;
    return page;
}

SubmissionPageReader::Page SubmissionPageReader::readDocument(std::string_view text,
                                                              std::size_t first) {
    Page page;
    const Json document = JsonBodyReader::parse(text);
    if (!document.is_array())
        throw FormatError({}, std::string("expected a JSON array, got ") + document.type_name());
    for (const Json& element : document) {
        try {
            take(Submission::Members::of(element), page);
        } catch (const FormatError& error) {
            // take counts an element only after filing it, so elements is the failing one's index
            // here: with first 100 and 20 filed, the label is "[120]".
            throw error.within(indexLabel(first + page.elements));
        }
    }
    return page;
}

SubmissionPageReader::SubmissionPageReader(std::string_view text)
    : JsonBodyReader(text) {}

bool SubmissionPageReader::page(Page& out, std::size_t first,
                                std::optional<FormatError>& failure) {
    skipByteOrderMark();
    skipBlanks();
    if (!at('['))
        return false;
    if (enterContainer(']')) {
        Submission::Members members;
        for (;;) {
            if (!element(members))
                return false;
            // After a failure the elements are still read for syntax but no longer filed, so the
            // first error is the one kept.
            if (!failure) {
                try {
                    take(members, out);
                } catch (const FormatError& error) {
                    failure = error.within(indexLabel(first + out.elements));
                }
            }
            if (const Next next = separator(']'); next != Next::more) {
                if (next == Next::bad)
                    return false;
                break;
            }
        }
    }
    skipBlanks();
    return m_p == m_end;
}

// One element, an object within the page's array, from its opening brace.
bool SubmissionPageReader::element(Submission::Members& members) {
    // The array is at depth 1, the element at 2, as JsonBodyReader counts.
    constexpr int depth = 2;
    if (!at('{'))
        return false;
    // m_values still holds values of earlier elements; clearing the pointers is what makes a
    // member this element lacks read as absent.
    members.values.fill(nullptr);
    if (!enterContainer('}'))
        return true;
    for (;;) {
        if (!memberName())
            return false;
        const Submission::Members::Key key = keyOf(m_name);
        if (key == Submission::Members::count) {
            if (!skipValue(depth))
                return false;
        } else {
            // The document keeps the last of a repeated member in the first
            // one's place: left to it.
            if (members.values[key])
                return false;
            Json& slot = m_values[key];
            if (!value(slot, depth))
                return false;
            // Points into m_values, so the caller must take the element before the next one
            // overwrites the slot.
            members.values[key] = &slot;
        }
        if (const Next next = separator('}'); next != Next::more)
            return next == Next::closed;
    }
}

void SubmissionPageReader::take(const Submission::Members& members, Page& out) {
    if (Submission::needsGrading(members))
        out.waiting.push_back(std::make_shared<const Submission>(Submission::fromMembers(members)));
    else {
        // The id goes in before the record is tried, so a record that fails below still leaves its
        // element settled.
        out.settled.push_back(json::textForm(members[Submission::Members::id]));
        if (const Json* submitted = members[Submission::Members::submittedAt];
            submitted && submitted->is_string()) {
            try {
                out.handedIn.push_back(
                    std::make_shared<const Submission>(Submission::fromMembers(members)));
            } catch (const FormatError&) {
            }
        }
    }
    ++out.elements;
}

} // namespace velmora

#pragma once

#include "canvas/canvas_address.h"

#include "json/json_fields.h"
#include <QCoroTask>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

class CanvasSession;

// What the course loaders share to read Canvas's lists: page sizes, the
// elements of a page read into records, and lists walked side by side.

// Canvas serves at most 100 elements a page: the fewest requests.
inline constexpr const char* largestPage = "100";

QueryParams perPage(QueryParams query, const char* size);
// `size` elements a page; zero asks for the server's default.
QueryParams perPage(QueryParams query, int size);

// Lists walked side by side: twice as many as the transport lets through at
// once, so that while one list's page is read into records another's request
// is ready to take the freed place.
int parallelLists(const CanvasSession& session);

// Runs job(0) .. job(count - 1), at most `workers` at a time. After a
// failure no further job starts; the first failure is rethrown once the
// running ones have ended, so none outlives what it fills.
QCoro::Task<> forEachIndex(std::size_t count, int workers,
                           std::function<QCoro::Task<>(std::size_t)> job);

// Every element of one page read with `read` and appended to `records`; a
// failure names the element's index in the whole list.
template <typename Record, typename Read>
void readPage(const std::vector<Json>& elements, std::vector<Record>& records, Read&& read) {
    records.reserve(records.size() + elements.size());
    for (const Json& element : elements) {
        // Built piece by piece: "[" + std::to_string(n) + "]" trips GCC 12's
        // -Wrestrict false positive in optimised builds.
        std::string label(1, '[');
        label += std::to_string(records.size());
        label += ']';
        records.push_back(json::readNested(element, label.c_str(), read));
    }
}

// Every element read with `read`, a failure naming the element's index.
template <typename Read> auto readEach(const std::vector<Json>& elements, Read&& read) {
    std::vector<decltype(read(elements.front()))> records;
    readPage(elements, records, read);
    return records;
}

} // namespace velmora

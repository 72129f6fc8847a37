/*
 * Builds an error's message from its path and problem, and lengthens that path from the inside
 * out.
 */
#include "json/format_error.h"

namespace velmora {

namespace {
std::string describe(const std::string& key, const std::string& problem) {
    return key.empty() ? problem : "\"" + key + "\": " + problem;
}
} // namespace

// The base is initialised first, so describe() reads both strings before they are moved from.
FormatError::FormatError(std::string key, std::string problem)
    : std::runtime_error(describe(key, problem))
    , m_key(std::move(key))
    , m_problem(std::move(problem)) {}

FormatError FormatError::within(const std::string& outer) const {
    if (m_key.empty())
        return FormatError(outer, m_problem);
    // An index joins without a dot: "a" and "[2].id" give "a[2].id".
    const bool index = m_key.front() == '[';
    return FormatError(outer + (index ? "" : ".") + m_key, m_problem);
}

} // namespace velmora

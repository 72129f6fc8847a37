/*
 * Translates grading modes to their names in the configuration file and to their display labels,
 * and names back to modes, with one lookup that returns nullopt for a strange name and one, built
 * on it, that throws.
 */
#include "grading/grading.h"

#include "json/format_error.h"

namespace velmora {

namespace {
// Indexed by the enum's numeric value, so the order has to match Grading and allGradings:
// byStudent is 3 in each.
constexpr std::array<std::string_view, 5> names = {"undefined", "autograded", "single", "byStudent",
                                                   "byGroup"};
constexpr std::array<std::string_view, 5> labels = {
    "Not specified", "Autograded", "Assigned to a single grader", "Grader assigned per student",
    "Grader assigned per group"};
} // namespace

std::string_view gradingName(Grading grading) {
    return names[static_cast<std::size_t>(grading)];
}

std::optional<Grading> findGrading(std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return allGradings[i];
    }
    return std::nullopt;
}

Grading gradingFromName(std::string_view name) {
    if (const std::optional<Grading> grading = findGrading(name))
        return *grading;
    throw FormatError("grading", "unknown grading mode \"" + std::string(name) + "\"");
}

std::string_view gradingLabel(Grading grading) {
    return labels[static_cast<std::size_t>(grading)];
}

} // namespace velmora

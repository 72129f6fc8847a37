#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// How the ungraded submissions of one assignment are given to graders.
enum class Grading { undefined, autograded, single, byStudent, byGroup };

inline constexpr std::array<Grading, 5> allGradings = {
    Grading::undefined, Grading::autograded, Grading::single, Grading::byStudent, Grading::byGroup};

// The value's name as written in the configuration file ("byStudent").
std::string_view gradingName(Grading grading);
// The exact name gives the value; anything else throws FormatError.
Grading gradingFromName(std::string_view name);
// The value of that exact name; nullopt for any other (a newer copy's mode).
std::optional<Grading> findGrading(std::string_view name);
// The label shown on the assignment page ("Grader assigned per student").
std::string_view gradingLabel(Grading grading);

} // namespace velmora

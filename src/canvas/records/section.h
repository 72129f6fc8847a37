#pragma once

#include "json/json_fields.h"
#include <memory>
#include <string>

namespace velmora {

// A course section as the section list gives it. Every course has at least
// one: Canvas makes a default section named as the course.
struct Section {
    std::string id;
    std::string name;
    std::string courseId;

    static Section fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const Section&) const = default;
};

using SectionPtr = std::shared_ptr<const Section>;

} // namespace velmora

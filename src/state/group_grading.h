#pragma once

#include "canvas_api/json_fields.h"

#include <optional>
#include <string>

namespace velmora {

// The claim on one group; a null `graderId` means unclaimed.
struct GroupGrading {
    std::string groupId;
    std::optional<std::string> graderId;

    static GroupGrading fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const GroupGrading&) const = default;
};

} // namespace velmora

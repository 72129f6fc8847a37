#pragma once

#include "canvas_api/json_fields.h"
#include "change_stamp.h"

#include <optional>
#include <string>

namespace velmora {

// The claim on one group; a null `graderId` means unclaimed.
struct GroupGrading {
    std::string groupId;
    std::optional<std::string> graderId;
    std::optional<ChangeStamp> stamp = std::nullopt; // last, so that it may be left out

    static GroupGrading fromJson(const Json& json);
    Json toJson() const;

    // Equal in the members other copies read, whatever the stamps.
    bool sameValue(const GroupGrading& other) const;
    bool operator==(const GroupGrading&) const = default;
};

} // namespace velmora

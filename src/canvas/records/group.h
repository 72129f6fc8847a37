#pragma once

#include "json/json_fields.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A student group. `memberIds` is not part of the group object: the course
// loader appends the members it reads from the group's membership list.
struct Group {
    std::string name;
    std::string id;
    std::int64_t membersCount = 0;
    std::vector<std::string> memberIds;
    // The group set ("group_category_id"); none for a group outside any set.
    std::optional<std::string> categoryId = std::nullopt;
    // The set's name, from "group_category" where the list was asked to
    // include it; empty where Canvas gave none.
    std::string categoryName = {};

    static Group fromJson(const Json& json);
    // The group object as Canvas gives it, so without `memberIds`.
    Json toJson() const;

    bool operator==(const Group&) const = default;
};

using GroupPtr = std::shared_ptr<Group>;

} // namespace velmora

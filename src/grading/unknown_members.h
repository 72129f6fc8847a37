#pragma once

#include "json/json_fields.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The members of a configuration object that this copy does not read (a
// newer copy's "note", a top-level "version"), kept with their place so that
// writing the object back gives them to every copy unchanged.
//
// A member's place is the number of known members before it in the file:
// written back, it follows that many of the object's known members, in the
// order they are written (none: it opens the object), or ends the object
// when it has fewer.
class UnknownMembers {
public:
    struct Member {
        std::size_t after = 0;
        std::string name;
        Json value;
        bool operator==(const Member&) const = default;
    };

    bool empty() const { return m_members.empty(); }
    const std::vector<Member>& members() const { return m_members; }
    bool contains(std::string_view name) const;
    // Adds a member after `after` known ones; false when the name is held already.
    bool add(std::size_t after, std::string name, Json value);

    // Every member of `object` whose name is not in `known`.
    static UnknownMembers read(const Json& object, std::span<const std::string_view> known);
    // `object`, holding only known members, with these members put in their places.
    Json placedIn(Json object) const;
    // Appends "name":value, for each member that opens the object.
    void appendFirst(std::string& out) const;
    // Appends ,"name":value for each member whose place is `after` (at
    // least one); with `last` also for those whose place lies beyond it.
    void appendAt(std::string& out, std::size_t after, bool last) const;

    // These members, then those of `other` whose names are not among them.
    UnknownMembers with(const UnknownMembers& other) const;

    bool operator==(const UnknownMembers&) const = default;

private:
    std::vector<Member> m_members;
};

} // namespace velmora

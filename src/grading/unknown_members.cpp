/*
 * Keeps the JSON members a record does not read, each with the number of known members ahead of
 * it, so that they return to their places on writing. read gathers them in one walk over the
 * object. Writing goes two ways: placedIn rebuilds a Json object, while appendFirst and appendAt
 * add text around the known members their caller writes.
 */
#include "grading/unknown_members.h"

#include <algorithm>

namespace velmora {

bool UnknownMembers::contains(std::string_view name) const {
    return std::any_of(m_members.begin(), m_members.end(),
                       [name](const Member& member) { return member.name == name; });
}

bool UnknownMembers::add(std::size_t after, std::string name, Json value) {
    if (contains(name))
        return false;
    m_members.push_back({after, std::move(name), std::move(value)});
    return true;
}

UnknownMembers UnknownMembers::read(const Json& object, std::span<const std::string_view> known) {
    UnknownMembers unknown;
    // Counts known members passed so far: in {"studentId", "note", "graderId"} the member "note"
    // is stored with 1.
    std::size_t seen = 0;
    for (const auto& [name, value] : object.items()) {
        if (std::find(known.begin(), known.end(), name) != known.end())
            ++seen;
        else
            unknown.add(seen, name, value);
    }
    return unknown;
}

Json UnknownMembers::placedIn(Json object) const {
    if (m_members.empty())
        return object;
    Json placed = Json::object();
    std::size_t written = 0;
    const std::size_t known = object.size();
    const auto putAt = [&](std::size_t after, bool last) {
        for (const Member& member : m_members)
            if (member.after == after || (last && member.after > after))
                placed[member.name] = member.value;
    };
    // With no known members the loop below never runs, so this call has to place them all.
    putAt(0, known == 0);
    for (auto& [name, value] : object.items()) {
        placed[name] = std::move(value);
        ++written;
        // A member stored with 4 in an object of two known members is put here once written
        // reaches 2.
        putAt(written, written == known);
    }
    return placed;
}

namespace {

// As Json::dump writes them: they are few, and rarely there at all.
void appendMember(std::string& out, const UnknownMembers::Member& member) {
    out += Json(member.name).dump(-1, ' ', false, Json::error_handler_t::replace);
    out += ':';
    out += member.value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

void UnknownMembers::appendFirst(std::string& out) const {
    for (const Member& member : m_members) {
        if (member.after == 0) {
            appendMember(out, member);
            // The comma trails, so a known member must be written next.
            out += ',';
        }
    }
}

void UnknownMembers::appendAt(std::string& out, std::size_t after, bool last) const {
    for (const Member& member : m_members) {
        if (member.after == after || (last && member.after > after)) {
            out += ',';
            appendMember(out, member);
        }
    }
}

UnknownMembers UnknownMembers::with(const UnknownMembers& other) const {
    UnknownMembers joined = *this;
    for (const Member& member : other.m_members)
        if (!joined.contains(member.name))
            joined.m_members.push_back(member);
    return joined;
}

} // namespace velmora

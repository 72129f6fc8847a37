#pragma once

#include "sandbox_state.h"

#include <QtGlobal>
#include <cstddef>
#include <string_view>

namespace velmora::sandbox {

// Reads one member of many stored objects of the same shape, such as the
// "assignment_id" of every submission of a course: it first tries the place
// where the previous object had the member, so a list handler's scan costs
// one comparison an object instead of a search through its members.
class MemberReader {
public:
    explicit MemberReader(std::string_view key);

    // The member, or null when the object has none or is not an object.
    const Json* operator()(const Json& object);
    // As idOf and textOf read it; the text stays valid while the object does.
    qint64 id(const Json& object);
    std::string_view text(const Json& object);

private:
    std::string_view m_key;
    std::size_t m_hint = 0;
};

} // namespace velmora::sandbox

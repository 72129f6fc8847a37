#include "member_reader.h"

namespace velmora::sandbox {

MemberReader::MemberReader(std::string_view key)
    : m_key(key) {}

const Json* MemberReader::operator()(const Json& object) {
    if (!object.is_object())
        return nullptr;
    // The object's members in their order: ordered_map is a vector of pairs
    // whose own operator[] takes a key.
    const auto& map = object.get_ref<const Json::object_t&>();
    const auto* members = map.empty() ? nullptr : &*map.begin();
    const std::size_t count = map.size();
    if (m_hint < count && members[m_hint].first == m_key)
        return &members[m_hint].second;
    for (std::size_t i = 0; i < count; ++i) {
        if (members[i].first == m_key) {
            m_hint = i;
            return &members[i].second;
        }
    }
    return nullptr;
}

qint64 MemberReader::id(const Json& object) {
    return idIn((*this)(object));
}

std::string_view MemberReader::text(const Json& object) {
    const Json* value = (*this)(object);
    return value && value->is_string() ? std::string_view(value->get_ref<const std::string&>())
                                       : std::string_view();
}

} // namespace velmora::sandbox

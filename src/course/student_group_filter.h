#pragma once

#include <string_view>

namespace velmora {

// Which students or groups the claim lists show. Held by the views only.
enum class StudentGroupFilter { all, unclaimed, mine };

inline std::string_view studentGroupFilterLabel(StudentGroupFilter filter) {
    switch (filter) {
    case StudentGroupFilter::all:
        return "All";
    case StudentGroupFilter::unclaimed:
        return "Unclaimed";
    case StudentGroupFilter::mine:
        return "Mine";
    }
    return {};
}

} // namespace velmora

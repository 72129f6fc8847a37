#pragma once

#include <string>
#include <tsl/ordered_map.h>

namespace velmora {

// Maps of the model keep insertion order; assigning to an existing key keeps
// its place. Keys are Canvas ids (or names) compared as exact strings.
template <typename Value> using IdMap = tsl::ordered_map<std::string, Value>;

} // namespace velmora

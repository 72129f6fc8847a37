#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// Raised by every JSON reader of the model when its input does not have the
// expected shape. `key()` is the path of the member at fault, outermost first
// ("enrollments[2].user.name"), so a log line or a test can point at it.
class FormatError : public std::runtime_error {
public:
    FormatError(std::string key, std::string problem);

    const std::string& key() const { return m_key; }
    const std::string& problem() const { return m_problem; }

    // The same error seen from an enclosing reader: `outer` is put in front
    // of the key ("user" + "name" gives "user.name", "[2]" + "id" gives "[2].id").
    FormatError within(const std::string& outer) const;

private:
    std::string m_key;
    std::string m_problem;
};

} // namespace velmora

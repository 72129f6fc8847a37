#pragma once

#include <QString>
#include <exception>

namespace velmora {

// What a snack bar says about a failed operation: the server's own message
// when it sent one, otherwise the error's description.
QString failureText(std::exception_ptr error);

} // namespace velmora

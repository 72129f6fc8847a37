#pragma once

#include "json/json_fields.h"

#include <string>
#include <utility>
#include <vector>

namespace velmora {

// Canvas's answer to the announcement of a file upload: where to send the
// file, the form fields to send with it, and the name of the file's part.
struct UploadTicket {
    std::string uploadUrl;
    // In the order the server listed them.
    std::vector<std::pair<std::string, std::string>> uploadParams;
    std::string fileParam = "file";

    static UploadTicket fromJson(const Json& json);
};

} // namespace velmora

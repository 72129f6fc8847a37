/*
 * Reads the reply to an upload announcement into a ticket, throwing FormatError when the
 * parameters are missing or of the wrong type.
 */
#include "canvas/records/upload_ticket.h"

namespace velmora {

UploadTicket UploadTicket::fromJson(const Json& json) {
    json::requireObject(json);
    UploadTicket ticket;
    ticket.uploadUrl = json::requiredString(json, "upload_url");
    const Json* params = json::member(json, "upload_params");
    if (!params)
        throw FormatError("upload_params", "required object is missing");
    if (!params->is_object())
        throw FormatError("upload_params",
                          std::string("expected an object, got ") + params->type_name());
    ticket.uploadParams.reserve(params->size());
    // An empty object passes and gives no parameters. A number or null is refused rather than
    // converted, and the error names the parameter by its path, as in "upload_params.key".
    for (const auto& [key, value] : params->items()) {
        if (!value.is_string())
            throw FormatError("upload_params." + key,
                              std::string("expected a string, got ") + value.type_name());
        ticket.uploadParams.emplace_back(key, value.get<std::string>());
    }
    ticket.fileParam = json::stringOr(json, "file_param", "file");
    return ticket;
}

} // namespace velmora

#include "assignment_group.h"

namespace velmora {

AssignmentGroup AssignmentGroup::fromJson(const Json& json) {
    json::requireObject(json);
    AssignmentGroup group;
    group.name = json::requiredString(json, "name");
    const Json* list = json::member(json, "assignments");
    if (!list || list->is_null())
        throw FormatError("assignments", "required array is missing");
    group.assignments = json::readArray(*list, "assignments", [](const Json& element) {
        return std::make_shared<const Assignment>(Assignment::fromJson(element));
    });
    return group;
}

} // namespace velmora

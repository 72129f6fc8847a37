/*
 * Reads and writes a named group with its nested assignments, leaving each element to Assignment.
 * Assignments are held by shared pointer, so equality has to look through the pointers to compare
 * contents.
 */
#include "canvas/records/assignment_group.h"

#include <algorithm>

namespace velmora {

AssignmentGroup AssignmentGroup::fromJson(const Json& json) {
    json::requireObject(json);
    AssignmentGroup group;
    group.name = json::requiredString(json, "name");
    const Json* list = json::member(json, "assignments");
    // An empty array is a valid group without assignments; only a missing or null one is refused.
    if (!list || list->is_null())
        throw FormatError("assignments", "required array is missing");
    group.assignments = json::readArray(*list, "assignments", [](const Json& element) {
        return std::make_shared<const Assignment>(Assignment::fromJson(element));
    });
    return group;
}

Json AssignmentGroup::toJson() const {
    Json list = Json::array();
    // Each pointer is dereferenced, so the list must hold no null here.
    for (const AssignmentPtr& assignment : assignments)
        list.push_back(assignment->toJson());
    Json json = Json::object();
    json["name"] = name;
    json["assignments"] = std::move(list);
    return json;
}

// Order and length count: the same assignments in another order make a different group.
bool AssignmentGroup::operator==(const AssignmentGroup& other) const {
    return name == other.name &&
           std::equal(assignments.begin(), assignments.end(), other.assignments.begin(),
                      other.assignments.end(), [](const AssignmentPtr& a, const AssignmentPtr& b) {
                          // Two null pointers are equal, a null and a non-null one are not.
                          return a && b ? *a == *b : a == b;
                      });
}

} // namespace velmora

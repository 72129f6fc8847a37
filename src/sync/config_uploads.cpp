/*
 * Answers from two counters per course, changes made and changes confirmed, how much still has to
 * reach the server. Queries leave the map untouched and treat an absent course as idle at revision
 * 0, while the mutators create its entry.
 */
#include "sync/config_uploads.h"

#include <algorithm>

namespace velmora {

ConfigUploads::Revision ConfigUploads::revision(const std::string& courseId) const {
    const auto it = m_courses.find(courseId);
    return it == m_courses.end() ? 0 : it->second.revision;
}

bool ConfigUploads::unconfirmed(const std::string& courseId) const {
    const auto it = m_courses.find(courseId);
    return it != m_courses.end() && it->second.confirmed < it->second.revision;
}

ConfigUploads::Revision ConfigUploads::unconfirmedCount(const std::string& courseId) const {
    const auto it = m_courses.find(courseId);
    // The counts are unsigned, so the min keeps a confirmation ahead of the revision from
    // wrapping: 5 and 3 give 2, 5 and 7 give 0.
    return it == m_courses.end()
               ? 0
               : it->second.revision - std::min(it->second.confirmed, it->second.revision);
}

ConfigUploads::Revision ConfigUploads::unconfirmedCount() const {
    Revision count = 0;
    for (const auto& [id, course] : m_courses)
        count += course.revision - std::min(course.confirmed, course.revision);
    return count;
}

bool ConfigUploads::running(const std::string& courseId) const {
    const auto it = m_courses.find(courseId);
    return it != m_courses.end() && it->second.running;
}

bool ConfigUploads::start(const std::string& courseId) {
    Course& course = m_courses[courseId];
    // A true result must be paired with stopped(), or later starts for this course are refused.
    if (course.running)
        return false;
    course.running = true;
    return true;
}

void ConfigUploads::confirmed(const std::string& courseId, Revision revision) {
    Course& course = m_courses[courseId];
    // A late confirmation of 3 after 5 leaves 5.
    course.confirmed = std::max(course.confirmed, revision);
}

void ConfigUploads::stopped(const std::string& courseId) {
    m_courses[courseId].running = false;
}

} // namespace velmora

#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace velmora {

// Bookkeeping that keeps local grading changes from being lost between the
// uploads and downloads of a course's configuration file.
//
// Every local change bumps the course's revision. One upload runs per course
// at a time and carries the configuration as it is when the upload sends it;
// changes made meanwhile are picked up by a further round of the same run, so
// uploads of one course finish in order and the last one carries the latest
// state.
class ConfigUploads {
public:
    using Revision = std::uint64_t;

    // A local change of the course's configuration.
    void changed(const std::string& courseId) { ++m_courses[courseId].revision; }

    Revision revision(const std::string& courseId) const;

    // True when some change is not yet confirmed on the server.
    bool unconfirmed(const std::string& courseId) const;
    // How many changes are not yet confirmed on the server.
    Revision unconfirmedCount(const std::string& courseId) const;
    // The same over every course.
    Revision unconfirmedCount() const;

    bool running(const std::string& courseId) const;
    // Marks the course's upload as running; false when one already runs.
    bool start(const std::string& courseId);
    // The upload that carried the configuration of `revision` succeeded.
    void confirmed(const std::string& courseId, Revision revision);
    void stopped(const std::string& courseId);

private:
    struct Course {
        Revision revision = 0;
        Revision confirmed = 0;
        bool running = false;
    };
    std::unordered_map<std::string, Course> m_courses;
};

} // namespace velmora

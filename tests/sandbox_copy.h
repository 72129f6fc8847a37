#pragma once

// One copy of the application's Canvas side without the keyring or any
// stored settings: a transport trusting the sandbox, a session with a fixed
// host and token, and a course loader over them.

#include "canvas_sandbox.h"
#include "canvas/canvas_session.h"
#include "canvas/canvas_transport.h"
#include "course/course_loader.h"

#include <chrono>

namespace velmora::test {

struct SandboxCopy {
    CanvasTransport transport;
    CanvasSession session;
    CourseLoader loader;

    SandboxCopy(const sandbox::CanvasSandbox& server, const QString& token,
                std::chrono::milliseconds timeout = std::chrono::seconds(10))
        // Throttling is waited out after a few milliseconds here.
        : transport(
              CanvasTransport::Options{server.caFile(), timeout, 3, std::chrono::milliseconds(5)})
        , session(transport,
                  [host = server.host(), token] {
                      return CanvasTransport::Credentials{host, token};
                  })
        , loader(session) {}

    // Files an empty CourseInfo for the course, as the course list would.
    std::shared_ptr<CourseInfo> know(const std::string& courseId) {
        loader.addCourseInfo(Course{courseId, "Course " + courseId, {}});
        return loader.courseInfo(courseId);
    }
};

} // namespace velmora::test

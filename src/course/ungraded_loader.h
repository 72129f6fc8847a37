#pragma once

#include "canvas/canvas_address.h"
#include "course/course_info.h"
#include "course/list_shape.h"
#include "course/ungraded_work.h"
#include "support/id_map.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace velmora {

class CanvasSession;

// Reads the work waiting for a grade by Canvas's rule, of active students,
// into the courses the course loader holds: the whole list, or only what
// changed since the last read. The work is filed only once every list of
// the read is in, so a refused or unreadable page keeps the work held.
class UngradedLoader : public QObject {
    Q_OBJECT
public:
    // How getUngraded reads the list: all of it, or only what was submitted
    // or graded since the last read (merged into what is held).
    enum class Refresh { full, changes };
    // A periodic refresh reads the whole list every this many times, which
    // also drops work whose student left the course.
    static constexpr int refreshesPerFull = 10;
    // Changes are asked for from this long before the last read began: the
    // server's clock has whole seconds, and a change may land while a list
    // is being paged.
    static constexpr std::chrono::seconds changesOverlap{120};

    // Reads into the courses of `courses` (a course not there is read but
    // not filed), with the page sizes of `shape`; both outlive this loader.
    UngradedLoader(const CanvasSession& session, const IdMap<std::shared_ptr<CourseInfo>>& courses,
                   const ListShape& shape, QObject* parent = nullptr);
    ~UngradedLoader() override;

    // A full read asks for each assignment's work on its own, side by side:
    // the held assignments' at once, while the assignments are listed afresh
    // (work of one added since is read too, of one gone dropped).
    // Refresh::changes reads only what changed since the last read, with the
    // assignment list, whose counts of waiting work tell which assignments to
    // read again whole; except every refreshesPerFull-th time and when no
    // full read is held yet.
    QCoro::Task<> getUngraded(std::string courseId, Refresh refresh = Refresh::full);
    // Reads every handed-in submission of the course's assignments, graded
    // or not, with its times, into the course's submission history: one list
    // per assignment, side by side. Later reads of getUngraded keep the
    // history up to date from what they read anyway.
    QCoro::Task<> getHistory(std::string courseId);

Q_SIGNALS:
    // What a full read is doing ("Loading ungraded submissions: 3 of 40
    // assignments"); empty when it has ended.
    void progressed(const QString& text);

private:
    // Where a course's ungraded list was last read from.
    struct Mark {
        std::int64_t serverMicros = 0; // when the last read began, by the server's clock
        int refreshes = 0;             // reads of changes since the last full one
    };

    std::shared_ptr<CourseInfo> courseInfo(const std::string& courseId) const;
    QCoro::Task<> readSubmissions(QString path, QueryParams query,
                                  std::shared_ptr<SubmissionRead> into,
                                  std::shared_ptr<std::optional<std::int64_t>> began);
    // The open work of the `open` assignments, then the graded work still
    // waiting of those among `checked` for which Canvas counts more than was
    // found.
    QCoro::Task<> readAssignmentsWork(std::string courseId, std::vector<std::string> open,
                                      std::vector<std::string> checked,
                                      const ListedAssignments& listed,
                                      std::shared_ptr<SubmissionRead> into,
                                      std::shared_ptr<std::optional<std::int64_t>> began);
    QCoro::Task<> getAll(std::string courseId);
    QCoro::Task<> getChanges(std::string courseId, Mark mark);
    // Gives the work of assignments that hide their students the anonymous
    // id SpeedGrader knows it by. Canvas lists it only when asked with
    // "anonymize_user_id" (which also leaves out the user id), so that work
    // is asked for once more; the first list keeps the user ids the claims
    // need.
    QCoro::Task<> addAnonymousIds(std::string courseId, std::vector<SubmissionPtr>& list);

    const CanvasSession& m_session;
    const IdMap<std::shared_ptr<CourseInfo>>& m_courses;
    const ListShape& m_shape;
    std::unordered_map<std::string, Mark> m_marks;
};

} // namespace velmora

#include "course/ungraded_loader.h"

#include "canvas/canvas_session.h"
#include "canvas/course_path.h"
#include "canvas/records/submission_page_reader.h"
#include "canvas/server_clock.h"
#include "course/list_reading.h"
#include "course/submission_history.h"
#include "support/first_failure.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QPointer>
#include <QtConcurrentRun>
#include <unordered_set>

namespace velmora {

namespace {

// Work of students whose enrollment is active, as Canvas counts it.
QueryParams ungradedQuery() {
    QueryParams query;
    query.emplace_back(QStringLiteral("student_ids"), QStringList{QStringLiteral("all")});
    query.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("group")});
    query.emplace_back(QStringLiteral("enrollment_state"), QStringLiteral("active"));
    query.emplace_back(QStringLiteral("state_based_on_date"), QStringLiteral("false"));
    return query;
}

// The states in which work may wait for a grade. Graded work waits only when
// its score was taken away or it was handed in again, which is rare: it is
// asked for apart, and only where Canvas's count says some waits.
enum class States { open, graded };

QueryParams assignmentWork(const std::string& assignmentId, States states, int pageSize) {
    QueryParams query = ungradedQuery();
    query.emplace_back(QStringLiteral("assignment_ids"),
                       QStringList{QString::fromStdString(assignmentId)});
    // With brackets: Rails keeps only the last of a plain key sent twice.
    if (states == States::open)
        query.emplace_back(
            QStringLiteral("workflow_state[]"),
            QStringList{QStringLiteral("submitted"), QStringLiteral("pending_review")});
    else
        query.emplace_back(QStringLiteral("workflow_state"), QStringLiteral("graded"));
    return perPage(std::move(query), pageSize);
}

// When a read began by the server's clock, else by ours.
DateTime readTime(const std::optional<std::int64_t>& serverMicros) {
    return serverMicros ? DateTime::fromUtcMicros(*serverMicros) : DateTime::nowUtc();
}

} // namespace

UngradedLoader::UngradedLoader(const CanvasSession& session,
                               const IdMap<std::shared_ptr<CourseInfo>>& courses,
                               const ListShape& shape, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_courses(courses)
    , m_shape(shape) {}

UngradedLoader::~UngradedLoader() = default;

std::shared_ptr<CourseInfo> UngradedLoader::courseInfo(const std::string& courseId) const {
    const auto it = m_courses.find(courseId);
    return it == m_courses.end() ? nullptr : it->second;
}

QCoro::Task<> UngradedLoader::getUngraded(std::string courseId, Refresh refresh) {
    const auto mark = m_marks.find(courseId);
    if (refresh == Refresh::changes && mark != m_marks.end() &&
        mark->second.refreshes < refreshesPerFull - 1)
        co_await getChanges(std::move(courseId), mark->second);
    else
        co_await getAll(std::move(courseId));
}

QCoro::Task<> UngradedLoader::readSubmissions(QString path, QueryParams query,
                                              std::shared_ptr<SubmissionRead> into,
                                              std::shared_ptr<std::optional<std::int64_t>> began) {
    // A page is read from its text straight into records: a submission list
    // is most of what a load receives.
    co_await m_session.getPageReplies(
        std::move(path), std::move(query), [&into, &began](const CanvasReply& reply) {
            SubmissionPageReader::Page page = SubmissionPageReader::read(
                std::string_view(reply.body.constData(), std::size_t(reply.body.size())),
                into->waiting.size() + into->settled.size());
            if (page.elements == 0)
                return false;
            if (!*began)
                *began = ServerClock::parseHttpDate(reply.header("date"));
            const auto append = [](auto& to, auto& from) {
                if (to.empty())
                    to = std::move(from);
                else
                    to.insert(to.end(), std::make_move_iterator(from.begin()),
                              std::make_move_iterator(from.end()));
            };
            append(into->waiting, page.waiting);
            append(into->settled, page.settled);
            append(into->handedIn, page.handedIn);
            return true;
        });
}

QCoro::Task<> UngradedLoader::readAssignmentsWork(
    std::string courseId, std::vector<std::string> open, std::vector<std::string> checked,
    const ListedAssignments& listed, std::shared_ptr<SubmissionRead> into,
    std::shared_ptr<std::optional<std::int64_t>> began) {
    const QString path = coursePath(courseId, "/students/submissions");
    co_await forEachIndex(open.size(), parallelLists(m_session), [&](std::size_t index) {
        return readSubmissions(
            path, assignmentWork(open[index], States::open, m_shape.submissionsPerPage), into,
            began);
    });
    const std::vector<std::string> graded = shortOf(into->waiting, listed, checked);
    co_await forEachIndex(graded.size(), parallelLists(m_session), [&](std::size_t index) {
        return readSubmissions(
            path, assignmentWork(graded[index], States::graded, m_shape.submissionsPerPage), into,
            began);
    });
}

QCoro::Task<> UngradedLoader::getAll(std::string courseId) {
    QPointer<UngradedLoader> self(this);
    const auto began = std::make_shared<std::optional<std::int64_t>>();
    // The work of the assignments the course holds is asked for at once,
    // while the assignment list is read afresh: work for one added since the
    // course was read is asked for once the list is in, and work for one
    // gone since is dropped. A course not read yet waits for the list.
    std::vector<std::string> assignmentIds;
    if (const auto info = courseInfo(courseId)) {
        for (const AssignmentGroupPtr& group : info->assignmentGroups()) {
            for (const AssignmentPtr& assignment : group->assignments)
                assignmentIds.push_back(assignment->id);
        }
    }
    const std::size_t held = assignmentIds.size();
    ListedAssignments listed;
    QueryParams listQuery;
    listQuery.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("assignments")});
    QCoro::Task<> listing =
        m_session.getPages(coursePath(courseId, "/assignment_groups"),
                           perPage(listQuery, m_shape.assignmentGroupsPerPage),
                           [&listed, &began](std::vector<Json>& page, const CanvasReply& reply) {
                               if (!*began)
                                   *began = ServerClock::parseHttpDate(reply.header("date"));
                               readListed(page, listed);
                           });

    // Bookmarked pages can only be walked one after the other: each
    // assignment's list is walked on its own, side by side.
    const auto submissions = std::make_shared<SubmissionRead>();
    const QString path = coursePath(courseId, "/students/submissions");
    std::size_t read = 0;
    std::size_t total = held;
    const auto readOne = [&](std::size_t index) {
        return readSubmissions(
                   path,
                   assignmentWork(assignmentIds[index], States::open, m_shape.submissionsPerPage),
                   submissions, began)
            .then([&] {
                if (self)
                    Q_EMIT progressed(
                        QStringLiteral("Loading ungraded submissions: %1 of %2 assignments")
                            .arg(++read)
                            .arg(total));
            });
    };
    FirstFailure failure;
    co_await failure.settle(forEachIndex(held, parallelLists(m_session), readOne));
    co_await failure.settle(std::move(listing));
    const std::unordered_set<std::string> current(listed.ids.begin(), listed.ids.end());
    if (self && !failure) {
        const std::unordered_set<std::string> asked(assignmentIds.begin(), assignmentIds.end());
        for (const std::string& id : listed.ids) {
            if (!asked.contains(id))
                assignmentIds.push_back(id);
        }
        total = assignmentIds.size();
        try {
            co_await forEachIndex(total - held, parallelLists(m_session),
                                  [&](std::size_t index) { return readOne(held + index); });
            if (self)
                co_await readAssignmentsWork(courseId, {}, listed.ids, listed, submissions, began);
        } catch (...) {
            failure.keepCurrent();
        }
    }
    if (!self)
        co_return;
    Q_EMIT progressed({});
    failure.rethrow();

    // Sorting the work of a very large course would stall the window: it is
    // done on a worker. Submissions are immutable; only the list moves.
    // A named lambda, not a temporary within the co_await: GCC 12 destroys
    // such temporaries twice.
    auto sort = [list = std::move(submissions->waiting), current]() mutable {
        return tidied(std::move(list), current);
    };
    std::vector<SubmissionPtr> sorted = co_await QtConcurrent::run(std::move(sort));
    if (!self)
        co_return;
    co_await addAnonymousIds(courseId, sorted);
    if (!self)
        co_return;
    if (const auto info = courseInfo(courseId)) {
        if (const auto& history = info->submissionHistory())
            info->setSubmissionHistory(std::make_shared<const SubmissionHistory>(
                history->updated({}, sorted, readTime(*began))));
        info->setUngradedSubmissions(std::move(sorted));
        if (*began)
            m_marks[courseId] = {**began, 0};
        else
            m_marks.erase(courseId);
    }
}

QCoro::Task<> UngradedLoader::getChanges(std::string courseId, Mark mark) {
    QPointer<UngradedLoader> self(this);
    const QString since =
        QDateTime::fromMSecsSinceEpoch(
            mark.serverMicros / 1000 -
                std::chrono::duration_cast<std::chrono::milliseconds>(changesOverlap).count(),
            Qt::UTC)
            .toString(Qt::ISODate);
    const auto began = std::make_shared<std::optional<std::int64_t>>();
    const auto submitted = std::make_shared<SubmissionRead>();
    const auto graded = std::make_shared<SubmissionRead>();
    const QString path = coursePath(courseId, "/students/submissions");
    QueryParams submittedQuery = ungradedQuery();
    submittedQuery.emplace_back(QStringLiteral("submitted_since"), since);
    QueryParams gradedQuery = ungradedQuery();
    gradedQuery.emplace_back(QStringLiteral("graded_since"), since);
    // The assignments with Canvas's counts, read alongside: they tell which
    // assignments changed in ways the two lists cannot show.
    ListedAssignments listed;
    QueryParams listQuery;
    listQuery.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("assignments")});
    std::vector<QCoro::Task<>> lists;
    lists.push_back(readSubmissions(
        path, perPage(std::move(submittedQuery), m_shape.submissionsPerPage), submitted, began));
    lists.push_back(readSubmissions(
        path, perPage(std::move(gradedQuery), m_shape.submissionsPerPage), graded, began));
    lists.push_back(m_session.getPages(
        coursePath(courseId, "/assignment_groups"),
        perPage(listQuery, m_shape.assignmentGroupsPerPage),
        [&listed](std::vector<Json>& page, const CanvasReply&) { readListed(page, listed); }));
    co_await FirstFailure::awaitAll(std::move(lists));
    if (!self)
        co_return;
    auto info = courseInfo(courseId);
    if (!info)
        co_return;
    const std::unordered_set<std::string> current(listed.ids.begin(), listed.ids.end());

    // Merged on a worker, as above. Should the course's work be replaced
    // meanwhile, the changes are merged into that instead, here.
    const std::uint64_t replaced = info->ungradedReplaced();
    auto merge = [held = info->ungradedSubmissions(), submitted, graded, current] {
        return withChanges(held, {submitted.get(), graded.get()}, current);
    };
    std::vector<SubmissionPtr> merged = co_await QtConcurrent::run(std::move(merge));
    if (!self || courseInfo(courseId) != info)
        co_return;

    const std::vector<std::string> again = differingFrom(merged, listed);
    const auto reread = std::make_shared<SubmissionRead>();
    if (!again.empty()) {
        co_await readAssignmentsWork(courseId, again, again, listed, reread, began);
        if (!self || courseInfo(courseId) != info)
            co_return;
        auto replace = [merged = std::move(merged), again, reread, current]() mutable {
            return withAssignmentsRead(std::move(merged), again, reread->waiting, current);
        };
        merged = co_await QtConcurrent::run(std::move(replace));
        if (!self || courseInfo(courseId) != info)
            co_return;
    }
    if (info->ungradedReplaced() != replaced)
        merged = withAssignmentsRead(
            withChanges(info->ungradedSubmissions(), {submitted.get(), graded.get()}, current),
            again, reread->waiting, current);
    const std::uint64_t named = info->ungradedReplaced();
    co_await addAnonymousIds(courseId, merged);
    if (!self || courseInfo(courseId) != info)
        co_return;
    // Replaced while the anonymous ids were asked for: merged into that
    // instead; work still without its id gets it at the next refresh.
    if (info->ungradedReplaced() != named)
        merged = withAssignmentsRead(
            withChanges(info->ungradedSubmissions(), {submitted.get(), graded.get()}, current),
            again, reread->waiting, current);
    if (const auto& history = info->submissionHistory())
        info->setSubmissionHistory(std::make_shared<const SubmissionHistory>(history->updated(
            {submitted.get(), graded.get(), reread.get()}, merged, readTime(*began))));
    info->setUngradedSubmissions(std::move(merged));
    // A read without a server time keeps the earlier mark: asking from
    // there again only repeats work.
    Mark next = mark;
    ++next.refreshes;
    if (*began)
        next.serverMicros = **began;
    m_marks[courseId] = next;
}

QCoro::Task<> UngradedLoader::getHistory(std::string courseId) {
    QPointer<UngradedLoader> self(this);
    const auto info = courseInfo(courseId);
    if (!info)
        co_return;
    std::vector<std::string> assignmentIds;
    for (const AssignmentGroupPtr& group : info->assignmentGroups()) {
        for (const AssignmentPtr& assignment : group->assignments)
            assignmentIds.push_back(assignment->id);
    }
    const auto read = std::make_shared<SubmissionRead>();
    const auto began = std::make_shared<std::optional<std::int64_t>>();
    const QString path = coursePath(courseId, "/students/submissions");
    co_await forEachIndex(assignmentIds.size(), parallelLists(m_session), [&](std::size_t index) {
        QueryParams query = ungradedQuery();
        query.emplace_back(QStringLiteral("assignment_ids"),
                           QStringList{QString::fromStdString(assignmentIds[index])});
        query.emplace_back(QStringLiteral("workflow_state[]"),
                           QStringList{QStringLiteral("submitted"),
                                       QStringLiteral("pending_review"), QStringLiteral("graded")});
        return readSubmissions(path, perPage(std::move(query), m_shape.submissionsPerPage), read,
                               began);
    });
    if (!self || courseInfo(courseId) != info)
        co_return;
    // What waits is what the ungraded list holds, so that today's figures
    // are the queues'; the work found here that waits but is not held yet
    // comes in with the next refresh.
    info->setSubmissionHistory(std::make_shared<const SubmissionHistory>(
        SubmissionHistory().updated({read.get()}, info->ungradedSubmissions(), readTime(*began))));
}

QCoro::Task<> UngradedLoader::addAnonymousIds(std::string courseId,
                                              std::vector<SubmissionPtr>& list) {
    QPointer<UngradedLoader> self(this);
    const auto info = courseInfo(courseId);
    if (!info)
        co_return;
    std::unordered_set<std::string> hidden;
    for (const SubmissionPtr& submission : list) {
        if (submission->anonymousId || hidden.contains(submission->assignmentId))
            continue;
        if (const AssignmentPtr assignment = info->assignment(submission->assignmentId);
            assignment && assignment->hidesStudents())
            hidden.insert(submission->assignmentId);
    }
    if (hidden.empty())
        co_return;
    QueryParams query;
    query.emplace_back(QStringLiteral("student_ids"), QStringList{QStringLiteral("all")});
    QStringList assignmentIds;
    for (const std::string& id : hidden)
        assignmentIds << QString::fromStdString(id);
    assignmentIds.sort();
    // With brackets: Rails keeps only the last of a plain key sent twice.
    query.emplace_back(QStringLiteral("assignment_ids[]"), assignmentIds);
    query.emplace_back(QStringLiteral("workflow_state[]"),
                       QStringList{QStringLiteral("submitted"), QStringLiteral("pending_review"),
                                   QStringLiteral("graded")});
    query.emplace_back(QStringLiteral("enrollment_state"), QStringLiteral("active"));
    query.emplace_back(QStringLiteral("state_based_on_date"), QStringLiteral("false"));
    query.emplace_back(QStringLiteral("anonymize_user_id"), QStringLiteral("true"));
    std::unordered_map<std::string, std::string> anonymousIds;
    co_await m_session.getPages(
        coursePath(courseId, "/students/submissions"),
        perPage(std::move(query), m_shape.submissionsPerPage),
        [&anonymousIds](std::vector<Json>& page, const CanvasReply&) {
            for (std::size_t i = 0; i < page.size(); ++i) {
                try {
                    json::requireObject(page[i]);
                    const Json* anonymous = json::member(page[i], "anonymous_id");
                    if (anonymous && !anonymous->is_null())
                        anonymousIds.insert_or_assign(json::textForm(page[i], "id"),
                                                      json::textForm(anonymous));
                } catch (const FormatError& error) {
                    std::string label(1, '[');
                    label += std::to_string(i);
                    label += ']';
                    throw error.within(label);
                }
            }
        });
    if (!self)
        co_return;
    for (SubmissionPtr& submission : list) {
        if (submission->anonymousId || !hidden.contains(submission->assignmentId))
            continue;
        const auto found = anonymousIds.find(submission->id);
        if (found == anonymousIds.end())
            continue;
        auto named = std::make_shared<Submission>(*submission);
        named->anonymousId = found->second;
        submission = std::move(named);
    }
}

} // namespace velmora

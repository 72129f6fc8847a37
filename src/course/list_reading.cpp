/*
 * Adds page sizes to list queries and runs indexed jobs through a bounded set of coroutine
 * workers. The workers draw indices from one shared counter, so a slow job holds up only its own
 * worker. They also share the failure that stops the drawing.
 */
#include "course/list_reading.h"

#include "canvas/canvas_session.h"
#include "support/first_failure.h"

#include <algorithm>
#include <memory>

namespace velmora {

QueryParams perPage(QueryParams query, const char* size) {
    query.emplace_back(QStringLiteral("per_page"), QString::fromLatin1(size));
    return query;
}

QueryParams perPage(QueryParams query, int size) {
    if (size > 0)
        query.emplace_back(QStringLiteral("per_page"), QString::number(size));
    return query;
}

int parallelLists(const CanvasSession& session) {
    return 2 * session.transport().gate().limit();
}

QCoro::Task<> forEachIndex(std::size_t count, int workers,
                           std::function<QCoro::Task<>(std::size_t)> job) {
    struct Shared {
        std::size_t next = 0;
        FirstFailure failure;
    };
    const auto shared = std::make_shared<Shared>();
    const auto work = [](std::shared_ptr<Shared> state, std::size_t count,
                         const std::function<QCoro::Task<>(std::size_t)>* job) -> QCoro::Task<> {
        while (!state->failure && state->next < count) {
            // Taken before the job can suspend, so no two workers get the same index.
            const std::size_t index = state->next++;
            try {
                co_await (*job)(index);
            } catch (...) {
                state->failure.keepCurrent();
            }
        }
    };
    std::vector<QCoro::Task<>> running;
    // Three jobs with eight workers start three; a worker count of zero still starts one.
    for (std::size_t i = 0; i < std::min(count, std::size_t(std::max(workers, 1))); ++i)
        running.push_back(work(shared, count, &job));
    // The workers point at `job` in this frame, so it must not end before they do.
    for (QCoro::Task<>& task : running)
        co_await std::move(task);
    shared->failure.rethrow();
}

} // namespace velmora

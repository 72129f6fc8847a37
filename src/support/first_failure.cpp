/*
 * Keeps the first exception met while tasks are awaited one after another, and throws it again
 * only once the last has ended.
 */
#include "support/first_failure.h"

namespace velmora {

void FirstFailure::keepCurrent() {
    if (!m_error)
        m_error = std::current_exception();
}

void FirstFailure::rethrow() const {
    if (m_error)
        std::rethrow_exception(m_error);
}

QCoro::Task<> FirstFailure::awaitAll(std::vector<QCoro::Task<>> tasks) {
    FirstFailure failure;
    for (QCoro::Task<>& task : tasks)
        co_await failure.settle(std::move(task));
    failure.rethrow();
}

} // namespace velmora

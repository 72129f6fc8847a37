#pragma once

#include <QCoroTask>
#include <exception>
#include <vector>

namespace velmora {

// The first of several failures, kept while the rest of the work is awaited,
// so that nothing still running outlives what it fills; rethrown at the end.
class FirstFailure {
public:
    // Awaits `task`; its failure is kept when none is kept yet.
    template <typename T> QCoro::Task<> settle(QCoro::Task<T> task) {
        try {
            co_await std::move(task);
        } catch (...) {
            keepCurrent();
        }
    }
    // Keeps the exception being handled when none is kept yet. Only within
    // a catch block.
    void keepCurrent();

    explicit operator bool() const { return bool(m_error); }
    // Rethrows the kept failure, if there is one.
    void rethrow() const;

    // Awaits every task (all are under way already) in order, then rethrows
    // the first failure.
    static QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks);

private:
    std::exception_ptr m_error;
};

} // namespace velmora

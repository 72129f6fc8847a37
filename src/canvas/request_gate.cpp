#include "canvas/request_gate.h"

#include <QObject>
#include <QTimer>
#include <algorithm>

namespace velmora {

// Shared by the gate and its passes, so that a pass given back after the gate
// is gone does no harm.
struct RequestGate::Pass::State {
    int limit = 1;
    bool slowed = false;
    int inFlight = 0;
    std::deque<std::coroutine_handle<>> waiting;
    // Waiters are resumed from the event loop, never from inside the
    // release that freed their place: the releasing coroutine is mid-way
    // through its own clean-up. Gone with the gate, so a waiter left then
    // is never resumed.
    std::unique_ptr<QObject> resumer = std::make_unique<QObject>();

    int effectiveLimit() const { return slowed ? 1 : limit; }

    void admit() {
        while (!waiting.empty() && inFlight < effectiveLimit()) {
            const std::coroutine_handle<> next = waiting.front();
            waiting.pop_front();
            ++inFlight;
            QTimer::singleShot(0, resumer.get(), [next] { next.resume(); });
        }
    }

    void release() {
        --inFlight;
        admit();
    }
};

RequestGate::Pass::Pass(std::shared_ptr<State> state)
    : m_state(std::move(state)) {}

RequestGate::Pass::Pass(Pass&& other) noexcept
    : m_state(std::move(other.m_state)) {}

RequestGate::Pass& RequestGate::Pass::operator=(Pass&& other) noexcept {
    if (this != &other) {
        if (m_state)
            m_state->release();
        m_state = std::move(other.m_state);
    }
    return *this;
}

RequestGate::Pass::~Pass() {
    if (m_state)
        m_state->release();
}

QCoro::Task<> RequestGate::Pass::giveBack() {
    const std::shared_ptr<State> state = std::move(m_state);
    if (!state)
        co_return;
    const std::size_t waitingBefore = state->waiting.size();
    state->release();
    if (state->waiting.size() == waitingBefore || !state->resumer)
        co_return;
    // The waiter that took the place is resumed by an event already posted;
    // posted to the same object after it, this resumes once it has run.
    struct AfterWaiter {
        State& state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            QTimer::singleShot(0, state.resumer.get(), [handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };
    co_await AfterWaiter{*state};
}

RequestGate::RequestGate(int limit)
    : m_state(std::make_shared<Pass::State>()) {
    setLimit(limit);
}

RequestGate::~RequestGate() {
    m_state->waiting.clear();
    m_state->resumer.reset();
}

void RequestGate::setLimit(int limit) {
    m_state->limit = std::clamp(limit, minLimit, maxLimit);
    m_state->admit();
}

int RequestGate::limit() const {
    return m_state->limit;
}

void RequestGate::setSlowed(bool slowed) {
    m_state->slowed = slowed;
    m_state->admit();
}

bool RequestGate::slowed() const {
    return m_state->slowed;
}

int RequestGate::inFlight() const {
    return m_state->inFlight;
}

int RequestGate::waiting() const {
    return int(m_state->waiting.size());
}

QCoro::Task<RequestGate::Pass> RequestGate::enter() {
    const std::shared_ptr<Pass::State> state = m_state;
    if (state->waiting.empty() && state->inFlight < state->effectiveLimit()) {
        ++state->inFlight;
        co_return Pass(state);
    }
    struct Wait {
        Pass::State& state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { state.waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    // The place is counted for us when we are resumed.
    co_await Wait{*state};
    co_return Pass(state);
}

} // namespace velmora

#pragma once

#include <QCoroTask>
#include <coroutine>
#include <deque>
#include <memory>

namespace velmora {

// Lets at most a few requests to one server be in flight at once; the rest
// wait their turn, first come first served.
//
// While the server says its rate limit runs low, one request at a time goes
// out, so that parallel lists do not end in throttled replies.
class RequestGate {
public:
    static constexpr int minLimit = 1;
    static constexpr int maxLimit = 6;

    // Holds one place in flight until destroyed.
    class Pass {
    public:
        Pass() = default;
        Pass(Pass&& other) noexcept;
        Pass& operator=(Pass&& other) noexcept;
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass();

        // Gives the place back. When a waiting request takes it, this ends
        // only after that request has gone out, so that what the holder does
        // next with its reply (parsing, filing) does not hold the next
        // request up.
        QCoro::Task<> giveBack();

    private:
        friend class RequestGate;
        struct State;
        explicit Pass(std::shared_ptr<State> state);
        std::shared_ptr<State> m_state;
    };

    explicit RequestGate(int limit);
    ~RequestGate();

    // Clamped to minLimit..maxLimit. A lower limit lets requests in flight
    // finish; a higher one admits waiting ones at once.
    void setLimit(int limit);
    int limit() const;
    // Set while the server's remaining quota is low: one request at a time.
    void setSlowed(bool slowed);
    bool slowed() const;
    int inFlight() const;
    int waiting() const;

    // A pass as soon as fewer requests than the limit are in flight.
    QCoro::Task<Pass> enter();

private:
    std::shared_ptr<Pass::State> m_state;
};

} // namespace velmora

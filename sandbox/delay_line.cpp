#include "delay_line.h"

#include <QSocketNotifier>
#include <QTimer>
#include <sys/timerfd.h>
#include <unistd.h>

namespace velmora::sandbox {

DelayLine::DelayLine(QObject* parent)
    : QObject(parent)
    , fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (fd_ < 0)
        return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        quint64 expirations = 0;
        while (::read(fd_, &expirations, sizeof expirations) > 0) {
        }
        runDue();
    });
}

DelayLine::~DelayLine() {
    delete notifier_;
    if (fd_ >= 0)
        ::close(fd_);
}

void DelayLine::after(std::chrono::microseconds delay, QObject* context,
                      std::function<void()> work) {
    if (fd_ < 0) {
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(delay),
                           Qt::PreciseTimer, context, std::move(work));
        return;
    }
    due_.emplace(std::pair{Clock::now() + delay, given_++}, Entry{context, std::move(work)});
    arm();
}

void DelayLine::runDue() {
    // Work may add work; what it adds waits for the next turn.
    const Clock::time_point now = Clock::now();
    while (!due_.empty() && due_.begin()->first.first <= now) {
        Entry entry = std::move(due_.begin()->second);
        due_.erase(due_.begin());
        if (entry.context)
            entry.work();
    }
    arm();
}

void DelayLine::arm() {
    itimerspec when{};
    if (!due_.empty()) {
        // steady_clock is CLOCK_MONOTONIC; zero would disarm, so one nanosecond
        // stands for "now".
        const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            due_.begin()->first.first.time_since_epoch())
                            .count();
        when.it_value.tv_sec = std::max<long long>(at, 1) / 1'000'000'000;
        when.it_value.tv_nsec = std::max<long long>(at, 1) % 1'000'000'000;
    }
    timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr);
}

} // namespace velmora::sandbox

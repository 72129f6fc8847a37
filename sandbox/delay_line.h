#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <map>
#include <utility>

class QSocketNotifier;

namespace velmora::sandbox {

// Runs work once its delay has passed, to the tens of microseconds. Qt's
// timers wake a loop that other events keep busy up to a millisecond late,
// which would add about half a millisecond to every delayed reply; here the
// kernel wakes the loop through a timer file descriptor set for the earliest
// work due. Where no such descriptor can be made, Qt's precise timers stand in.
class DelayLine : public QObject {
    Q_OBJECT
public:
    explicit DelayLine(QObject* parent = nullptr);
    ~DelayLine() override;

    // Runs `work` on this object's thread after `delay`, unless `context` is
    // gone by then. Work due at the same time runs in the order given.
    void after(std::chrono::microseconds delay, QObject* context, std::function<void()> work);

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        QPointer<QObject> context;
        std::function<void()> work;
    };

    void runDue();
    void arm();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    // By due time, then by order given.
    std::map<std::pair<Clock::time_point, quint64>, Entry> due_;
    quint64 given_ = 0;
};

} // namespace velmora::sandbox

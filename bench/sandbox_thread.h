#pragma once

// A Canvas sandbox serving from a thread and event loop of its own, so that a
// benchmark can tell the client's CPU time from the server's: the sandbox's
// is that of its thread (pthread_getcpuclockid), the client's the rest of the
// process.

#include "canvas_sandbox.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <pthread.h>
#include <time.h>

namespace velmora::bench {

// CPU or wall-clock time of a clock, in seconds.
inline double clockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

class SandboxThread : public QThread {
public:
    // `seed` changes the sandbox's data before it starts listening.
    explicit SandboxThread(std::function<void(nlohmann::ordered_json&)> seed)
        : m_seed(std::move(seed)) {}

    void run() override {
        sandbox::CanvasSandbox sandbox;
        m_seed(sandbox.data());
        const bool started = sandbox.start();
        {
            QMutexLocker lock(&m_mutex);
            m_ok = started;
            m_sandbox = &sandbox;
            m_host = sandbox.host();
            m_token = sandbox.token();
            m_caFile = sandbox.caFile();
            pthread_getcpuclockid(pthread_self(), &m_cpuClock);
            m_ready = true;
            m_condition.wakeAll();
        }
        if (started)
            exec();
    }

    // Starts the thread and waits until the sandbox listens; false when it
    // could not start.
    bool startSandbox() {
        start();
        QMutexLocker lock(&m_mutex);
        while (!m_ready)
            m_condition.wait(&m_mutex);
        return m_ok;
    }

    // Runs `work` on the sandbox's thread and waits for it.
    void onSandbox(const std::function<void(sandbox::CanvasSandbox&)>& work) {
        sandbox::CanvasSandbox* sandbox = m_sandbox;
        QMetaObject::invokeMethod(
            sandbox, [&work, sandbox] { work(*sandbox); }, Qt::BlockingQueuedConnection);
    }

    double cpuSeconds() const { return clockSeconds(m_cpuClock); }
    const QString& host() const { return m_host; }
    const QString& token() const { return m_token; }
    const QString& caFile() const { return m_caFile; }

private:
    std::function<void(nlohmann::ordered_json&)> m_seed;
    sandbox::CanvasSandbox* m_sandbox = nullptr;
    QString m_host, m_token, m_caFile;
    clockid_t m_cpuClock{};
    bool m_ok = false;
    QMutex m_mutex;
    QWaitCondition m_condition;
    bool m_ready = false;
};

// Starts the sandbox, runs the benchmarks registered in this executable and
// stops it again. A QCoreApplication must exist.
inline int runWithSandbox(int argc, char** argv, SandboxThread& thread) {
    if (!thread.startSandbox()) {
        std::fprintf(stderr, "the sandbox did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    thread.quit();
    thread.wait();
    return 0;
}

// The whole main() of a benchmark against the sandbox: `current` points at
// the sandbox's thread while the benchmarks run. Standard paths are the
// test ones, so nothing is written to the user's own folders.
inline int mainWithSandbox(int argc, char** argv,
                           std::function<void(nlohmann::ordered_json&)> seed,
                           SandboxThread*& current) {
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    SandboxThread thread(std::move(seed));
    current = &thread;
    return runWithSandbox(argc, argv, thread);
}

} // namespace velmora::bench

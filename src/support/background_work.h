#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <utility>

namespace velmora {

// Starts work that nobody waits for and makes sure its failure reaches the
// user: it is logged at warning level and published, either as a message
// (work the user started, shown once) or as a lasting problem under a key
// (periodic work: shown while it keeps failing, cleared by its next success,
// so a reload failing every 30 seconds is reported once).
class BackgroundWork : public QObject {
    Q_OBJECT
public:
    explicit BackgroundWork(QObject* parent = nullptr);
    ~BackgroundWork() override;

    // `what` names the work in the message: "saving the preferences".
    template <typename T> void start(QCoro::Task<T>&& task, QString what) {
        [[maybe_unused]] auto running = run(this, std::move(task), std::move(what), QString());
    }
    // Periodic work: a failure sets the problem under `key`, a success clears it.
    template <typename T> void startPeriodic(QCoro::Task<T>&& task, QString key, QString what) {
        [[maybe_unused]] auto running = run(this, std::move(task), std::move(what), std::move(key));
    }

    // The text of the lasting problem under `key`; empty when there is none.
    QString problem(const QString& key) const { return m_problems.value(key); }

    // "Cannot WHAT: REASON" as published for a failure.
    static QString messageFor(const QString& what, std::exception_ptr error);

    // Reports a failure of work that was awaited elsewhere but still has to
    // reach the user.
    void report(const QString& what, std::exception_ptr error);
    // Tells the user something went wrong without an error object.
    void announce(const QString& message);

Q_SIGNALS:
    // A failure to show once.
    void failed(const QString& message);
    // A lasting problem appeared, changed or cleared.
    void problemChanged(const QString& key);

private:
    template <typename T>
    static QCoro::Task<> run(QPointer<BackgroundWork> self, QCoro::Task<T> task, QString what,
                             QString key) {
        std::exception_ptr error;
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        // Work may end after its owner is gone (at shutdown); then nobody is told.
        if (!self)
            co_return;
        if (key.isEmpty()) {
            if (error)
                self->report(what, error);
        } else {
            self->setProblem(key, error ? messageFor(what, error) : QString());
        }
    }
    void setProblem(const QString& key, const QString& text);

    QHash<QString, QString> m_problems;
};

} // namespace velmora

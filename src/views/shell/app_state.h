#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQuickWindow;
class QQmlEngine;

namespace velmora {

class ServerInfoNotifier;

// The application state as the screens see it: the one ServerInfoNotifier,
// made by main and looked up by every screen and view model. It owns nothing;
// the notifier must outlive it.
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // How long a snack bar stays, in ms.
    Q_PROPERTY(int snackBarDuration READ snackBarDuration CONSTANT)
    // True once the start-up load has ended, well or not.
    Q_PROPERTY(bool ready READ ready NOTIFY startupFinished)
    // Why start-up failed; empty when it did not.
    Q_PROPERTY(QString startupError READ startupError NOTIFY startupFinished)
    // True while anything waits on Canvas or its file storage: a request, a
    // retry's pause, a list's pages, an upload's steps.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    static constexpr int snackBarMs = 4000;

    // Becomes the instance that instance() and QML return; there is one at a time.
    explicit AppState(ServerInfoNotifier* notifier, QObject* parent = nullptr);
    ~AppState() override;

    // Null while no AppState exists.
    static AppState* instance();
    // QML's singleton factory: the existing instance, still owned by C++.
    static AppState* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    ServerInfoNotifier& notifier() const { return *m_notifier; }
    int snackBarDuration() const { return snackBarMs; }

    // True while the host name or the token is unknown; an empty text counts
    // as known.
    Q_INVOKABLE bool credentialsMissing() const;

    bool ready() const;
    QString startupError() const;
    bool busy() const;
    // True for the message given when Canvas refuses the token: the screens
    // offer the settings page next to it.
    Q_INVOKABLE static bool isTokenRefusal(const QString& message);
    // Grading changes of every course not yet saved to Canvas.
    Q_INVOKABLE int unsavedChanges() const;
    // "2 changes are not saved to Canvas yet".
    Q_INVOKABLE QString unsavedText() const;
    // Claims the student (or group) for the user after a colleague's claim
    // made meanwhile was left to them (takeoverOffered).
    Q_INVOKABLE void takeOver(const QString& courseId, bool group, const QString& entryId);
    // Undoes this run's latest change of the course not undone yet, or
    // redoes the latest undone one; what to tell the user (empty when
    // changes are refused, and the user told why).
    Q_INVOKABLE QString undo(const QString& courseId);
    Q_INVOKABLE QString redo(const QString& courseId);
    Q_INVOKABLE bool canUndo(const QString& courseId) const;
    Q_INVOKABLE bool canRedo(const QString& courseId) const;
    // Restores the main window's size, position and maximised state from the
    // last run and keeps them for the next; lets Enter press buttons.
    void setUpWindow(QQuickWindow* window);
    // Shows the window, out of the task bar when it was minimised (keeping
    // its maximised state), raised and asked for the focus: a second start
    // of the application wants it. Wayland compositors may only mark it.
    static void bringToFront(QQuickWindow* window);

Q_SIGNALS:
    // Re-emits ServerInfoNotifier::changed().
    void changed();
    void startupFinished();
    void busyChanged();
    // A failure of work nobody waited for, to show once.
    void failed(const QString& message);
    // A claim of the user's was left to a colleague who claimed the entry a
    // moment before: `message` says so, takeOver() claims it all the same.
    void takeoverOffered(const QString& message, const QString& courseId, bool group,
                         const QString& entryId);
    // Re-emits ServerInfoNotifier::myQueueAsked(): the user's queue is to show.
    void myQueueAsked();

private:
    ServerInfoNotifier* m_notifier;
};

} // namespace velmora

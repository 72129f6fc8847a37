#pragma once

// Runs the real application screens in this process: one ServerInfoNotifier
// with stores of its own (settings file, data directory, keyring service),
// the AppState over it and the QML root "Velmora", against a Canvas sandbox.
// Items are found by objectName and used with mouse and key events.

#include "views/shell/app_state.h"
#include "app/server_info_notifier.h"

#include <QAbstractItemModelTester>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace velmora::test {

class ScreenHarness {
public:
    // `service`: the keyring service of this run; `caFile`: the sandbox's
    // certificate.
    ScreenHarness(QString service, QString caFile);
    ~ScreenHarness();

    ServerInfoNotifier::Options options() const;
    QString dataDirectory() const { return m_dir.path() + "/data"; }
    void writePreferences(const QByteArray& json) const;
    // Stores the values that are set, as a previous run of the application would.
    void store(const std::optional<QString>& host, const std::optional<QString>& token) const;

    // Starts the application; false when the window did not show.
    bool launch();
    // Ends it (keeps the stores), after the requests it started have finished.
    void quit();

    ServerInfoNotifier& notifier() const { return *m_notifier; }
    QQuickWindow* window() const { return m_window; }

    // The object named `name` in the window, popups included; null if none.
    QObject* find(const QString& name) const;
    QQuickItem* item(const QString& name) const { return qobject_cast<QQuickItem*>(find(name)); }
    // The depth of the page stack and the objectName of its top page.
    int depth() const;
    QString currentPage() const;
    // The title shown in the top page's title bar.
    QString currentTitle() const;

    // Left click in the middle of the item; false when the item is not shown.
    bool click(QQuickItem* item) const;
    // Waits (up to 5 s) for the named item to be shown, then clicks it.
    bool click(const QString& name) const { return click(shownItem(name)); }
    // The named item once it is shown (lists build rows at their next
    // layout), or null after 5 s.
    QQuickItem* shownItem(const QString& name) const;
    // Focuses the text field and types `text` at its end.
    bool type(const QString& field, const QString& text) const;
    // Scrolls the named list, as the user would, to put the row of `key` (by
    // its model's rowOf) at its top; false if the list does not hold it.
    bool scrollTo(const QString& list, const QString& key) const;

private:
    QTemporaryDir m_dir;
    QString m_service;
    QString m_caFile;
    std::unique_ptr<ServerInfoNotifier> m_notifier;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
    // Watches the course list's model through everything the screens do.
    std::unique_ptr<QAbstractItemModelTester> m_courseListTester;
};

// Why this process cannot show the screens (no display, no keyring
// session), or an empty text when it can.
QString screensUnavailable();
// Sets what every screen test shares: test-mode standard paths, the Material
// style and the scene graph backend the application would choose.
void prepareScreens();
// A keyring service name of its own for a test run: `name`, the process id
// and `serial`.
QString serviceName(const QString& name, int serial);

// Whether the item and all its ancestors are visible.
bool isShown(const QQuickItem* item);

// What Qt's own file dialog shows while it is open in `window`: its buttons'
// texts, and its file name field (null when none is shown).
struct FileDialogFace {
    QStringList buttons;
    QQuickItem* nameField = nullptr;
};
FileDialogFace shownFileDialog(QQuickWindow* window);
// Where a Text item's (or Label's) text is drawn, in scene coordinates: its
// painted width at the side its effective alignment puts it.
QRectF paintedText(const QQuickItem* text);
// The object named `name` under `root` (visual and QObject children); null if none.
QObject* findUnder(QObject* root, const QString& name);

} // namespace velmora::test

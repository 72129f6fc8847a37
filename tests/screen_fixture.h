#pragma once

// What the screen tests share: one Canvas sandbox for the run, a new
// application (ScreenHarness) with stores of its own for every case, and the
// road from the start to the seeded course's page. A test class derives from
// it beside QObject:
//
//   initTestCase: skip when screensUnavailable(), then QVERIFY(startScreens())
//   init:         renewApp()
//   cleanup:      endApp(), and QVERIFY(reseed()) when the case changed data

#include "canvas_sandbox.h"
#include "screen_harness.h"

#include <QByteArray>
#include <QMap>
#include <QSize>
#include <QString>
#include <memory>

namespace velmora::test {

class ScreenFixture {
protected:
    // `name` starts the keyring service names of the cases.
    explicit ScreenFixture(QString name);
    ~ScreenFixture();

    // Prepares the screens and starts the sandbox; false (with a warning
    // naming the cause) when it did not start.
    bool startScreens();
    // A new application on new stores, not started yet.
    void renewApp();
    // Ends the application; the sandbox answers at once again, fails no
    // request and forgets the requests it saw.
    void endApp();
    // The sandbox's data back to its seed, after uploads changed files.
    bool reseed();
    // The seed with the named users and groups renamed (id to new name).
    bool reseedRenamed(const QMap<qint64, QString>& users, const QMap<qint64, QString>& groups = {});

    // Starts the application with `preferences` as its preferences file and
    // the sandbox's host and token stored (the seeded course by default);
    // false when the window did not show.
    bool startApp(const QByteArray& preferences = oneCoursePreferences());
    // Clicks the seeded course's row and waits until its page has come to
    // rest and the loading dialog has gone.
    void enterCourse();
    // startApp(), the window at `size`, enterCourse().
    void openSeededCourse(QSize size);

    // The preferences record listing the seeded course only.
    static QByteArray oneCoursePreferences();

    std::unique_ptr<sandbox::CanvasSandbox> m_sandbox;
    std::unique_ptr<ScreenHarness> m_app;

private:
    QString m_name;
    int m_serial = 0;
};

} // namespace velmora::test

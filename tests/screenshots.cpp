// velmora_screenshots OUTDIR: renders each screen with the sandbox's seeded
// data to PNG files, for reviewing the look: NAME.png in the light scheme and
// NAME-dark.png in the dark one. Run it through tools/screenshots (a display
// and a keyring are needed).
#include "canvas_sandbox.h"
#include "course/course_info.h"
#include "grading/assignment_grading.h"
#include "screen_harness.h"
#include "seeded_ids.h"
#include "views/shell/color_scheme_state.h"
#include "views/shell/scene_graph_backend.h"

#include <QDir>
#include <QImage>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>
#include <chrono>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using velmora::sandbox::CanvasSandbox;
using velmora::test::ScreenHarness;
namespace seeded = velmora::test::seeded;

namespace {

QString outDir;
int failures = 0;
// The look of every window here; not kept anywhere.
velmora::ColorSchemeState* colorScheme = nullptr;

// The whole window, or only the part `crop` (an object name) covers.
void save(ScreenHarness& app, const QString& name, const QString& crop = {}) {
    const QString path = outDir + "/" + name + ".png";
    QImage image = app.window()->grabWindow();
    if (!crop.isEmpty()) {
        const QQuickItem* item = app.item(crop);
        if (!item) {
            std::fprintf(stderr, "screenshots: no %s for %s\n", qPrintable(crop), qPrintable(name));
            ++failures;
            return;
        }
        const qreal ratio = image.devicePixelRatio();
        const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        image = image.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
    }
    if (!image.save(path)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// Waits until `ready` holds (up to `ms`), lets animations settle, saves the
// window in the light scheme, then in the dark one, and goes back to light.
template <typename Ready>
void shoot(ScreenHarness& app, const QString& name, Ready ready, int settleMs = 400,
           int ms = 20000, const QString& crop = {}) {
    QElapsedTimer waited;
    waited.start();
    while (!ready() && waited.elapsed() < ms)
        QTest::qWait(50);
    if (!ready()) {
        std::fprintf(stderr, "screenshots: %s did not appear\n", qPrintable(name));
        ++failures;
        return;
    }
    QTest::qWait(settleMs);
    save(app, name, crop);
    colorScheme->setChoice(QStringLiteral("dark"));
    QTest::qWait(300);
    save(app, name + "-dark", crop);
    colorScheme->setChoice(QStringLiteral("light"));
    QTest::qWait(100);
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora_screenshots OUTDIR\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    QStandardPaths::setTestModeEnabled(true);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    velmora::chooseSceneGraphBackend();

    // Every window's QML takes this one instead of making its own.
    velmora::ColorSchemeState scheme(nullptr);
    scheme.setChoice(QStringLiteral("light"));
    colorScheme = &scheme;

    CanvasSandbox sandbox;
    if (!sandbox.start()) {
        std::fprintf(stderr, "screenshots: %s\n", qPrintable(sandbox.errorString()));
        return 1;
    }
    const QString service =
        QStringLiteral("VelmoraScreenshots-%1").arg(application.applicationPid());

    {
        // The settings form: empty fields submitted, then a wrong token.
        ScreenHarness app(service + "-prefs", sandbox.caFile());
        app.launch();
        shoot(app, "settings_form", [&] {
            return app.currentPage() == "serverPrefsView" && app.item("submitButton") &&
                   velmora::test::isShown(app.item("submitButton"));
        });
        app.click("submitButton");
        shoot(
            app, "settings_validation", [] { return true; }, 200);
        app.type("hostnameField", sandbox.host());
        app.type("tokenField", QStringLiteral("not-the-right-token"));
        app.click("submitButton");
        shoot(app, "settings_wrong_token",
              [&] { return app.find("snackBar")->property("opened").toBool(); });
    }
    {
        ScreenHarness app(service + "-courses", sandbox.caFile());
        app.store(sandbox.host(), sandbox.token());
        app.launch();
        app.notifier().setFavorite(seeded::text::courseId);
        app.click("reloadButton");
        shoot(app, "home_courses",
              [&] { return app.item("courseRow_" + seeded::courseId) != nullptr; });

        // Slow replies keep the dialog up long enough to be seen.
        sandbox.setLatency(300);
        app.click("courseRow_" + seeded::courseId);
        shoot(
            app, "progress_dialog",
            [&] { return app.find("progressDialog")->property("opened").toBool(); }, 600);
        sandbox.setLatency(0);
        shoot(
            app, "course_page", [&] { return app.currentPage() == "singleCoursePage"; }, 800,
            120000);

        // Leaves the top page through its title bar's back button.
        const auto back = [&](const QString& page) {
            app.click(qobject_cast<QQuickItem*>(
                velmora::test::findUnder(app.find(page), QStringLiteral("backButton"))));
            QTRY_COMPARE_WITH_TIMEOUT(app.currentPage(), QString("singleCoursePage"), 5000);
        };
        const auto course = app.notifier().courseInfo(seeded::text::courseId);
        const auto groups = course->assignmentGroups();
        const QString group = QString::fromStdString(groups[1]->name);
        const QString assignment = QString::fromStdString(groups[1]->assignments[0]->id);
        // Some queued work past its grade-by date, for the bars' overdue
        // segment: that of one assignment, due three days ago.
        for (const auto& [grader, queue] : course->ungradedByGrader()) {
            if (queue->empty())
                continue;
            const auto today =
                std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
            app.notifier().setGradeBy(seeded::text::courseId, queue->front()->assignmentId,
                                      std::chrono::year_month_day(today - std::chrono::days(3)));
            break;
        }
        // The staff panel alone: each member's queue as a bar by age.
        shoot(
            app, "staff_bars", [&] { return app.item("staffView") != nullptr; }, 200, 20000,
            QStringLiteral("staffView"));
        app.click("assignmentsExpander_" + group);
        app.click("studentsExpander_" + QString::fromStdString(course->students()[0]->userId));
        shoot(
            app, "course_page_expanded", [] { return true; }, 400);
        if (QObject* split = app.find("studentsSplitDialog")) {
            app.click("studentsSplitButton");
            shoot(
                app, "split_dialog", [&] { return split->property("opened").toBool(); }, 400);
            QMetaObject::invokeMethod(split, "close");
            QTest::qWait(400);
        }
        app.click("assignmentRow_" + assignment);
        shoot(
            app, "assignment_page", [&] { return app.currentPage() == "assignmentPage"; }, 400);
        back("assignmentPage");
        app.click("staffRow_50412");
        shoot(
            app, "staff_page", [&] { return app.currentPage() == "staffPage"; }, 400);
        // Progress: the grader's chart, then the course's as chart and table.
        const auto figured = [](QObject* dialog) {
            QObject* chart = dialog
                                 ? velmora::test::findUnder(dialog, QStringLiteral("progressChart"))
                                 : nullptr;
            return chart && !chart->property("counts").toList().isEmpty();
        };
        const auto closeDialog = [](QObject* dialog) {
            QMetaObject::invokeMethod(dialog, "close");
            QTest::qWait(400);
        };
        app.click("graderProgressButton");
        QObject* graderProgress = app.find("graderProgressDialog");
        shoot(
            app, "progress_chart_grader", [&] { return figured(graderProgress); }, 400);
        closeDialog(graderProgress);
        back("staffPage");
        app.click("courseMenuButton");
        app.click("progressItem");
        QObject* courseProgress = app.find("progressChartDialog");
        shoot(
            app, "progress_chart", [&] { return figured(courseProgress); }, 400);
        app.click(qobject_cast<QQuickItem*>(
            velmora::test::findUnder(courseProgress, QStringLiteral("progressViewToggle"))));
        shoot(
            app, "progress_table", [] { return true; }, 400);
        closeDialog(courseProgress);
        app.click("generateReport");
        shoot(
            app, "report_page", [&] { return app.currentPage() == "reportPage"; }, 400);
        shoot(
            app, "report_chart", [&] { return app.item("reportChart") != nullptr; }, 200,
            20000, QStringLiteral("reportChart"));
    }
    {
        // The home page's figures: the big course a favourite with work
        // waiting, the small one opened lately with none; then My Queue
        // across both.
        ScreenHarness app(service + "-queue", sandbox.caFile());
        app.store(sandbox.host(), sandbox.token());
        app.launch();
        app.notifier().setFavorite(seeded::text::courseId);
        app.notifier().courseOpened(seeded::text::smallCourseId);
        app.notifier().courseClosed(seeded::text::smallCourseId);
        app.click("reloadButton");
        const auto waiting = [&](const QString& courseId) {
            QObject* label = app.find("courseWaiting_" + courseId);
            return label && !label->property("text").toString().isEmpty();
        };
        QElapsedTimer listed;
        listed.start();
        while (!app.item("courseRow_" + seeded::smallCourseId) && listed.elapsed() < 20000)
            QTest::qWait(50);
        QMetaObject::invokeMethod(app.find("courseListModel"), "refreshFigures");
        shoot(
            app, "home_figures",
            [&] { return waiting(seeded::courseId) && waiting(seeded::smallCourseId); }, 400,
            60000);
        // The small course's first assignment given to the user, so that
        // the queue spans both courses.
        velmora::AssignmentGrading grading;
        grading.assignmentId = "184020";
        grading.grading = velmora::Grading::single;
        grading.graderId = seeded::text::me;
        app.notifier().setGrading(seeded::text::smallCourseId, "184020", grading);
        app.click("myQueueButton");
        shoot(
            app, "my_queue", [&] { return app.currentPage() == "myQueuePage"; }, 600);
    }
    return failures == 0 ? 0 : 1;
}

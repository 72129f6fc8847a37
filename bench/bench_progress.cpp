// The progress chart of a course of 2,000 students and 40 assignments (80,000
// handed-in submissions over the last 40 days, most of them graded since):
// the figures worked out from the submissions' times and drawn at the
// dialog's size, for the course and for one grader.
#include "course/progress_figures.h"
#include "views/components/progress_chart_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

constexpr int studentCount = 2000;
constexpr int assignmentCount = 40;
constexpr int staffCount = 8;

// The one moment read when the course is built serves both for the submissions' times and for the
// figures. With the clock read again for each chart, the days would move on while the submissions
// stayed behind.
struct Course {
    CourseInfo info{"Large"};
    SubmissionHistory history;
    QDateTime now = QDateTime::currentDateTime();
};

// Builds the course on the first call and returns the same one afterwards. Both benchmarks share
// it, and the library may call a benchmark function several times to settle its iteration count,
// so the 80,000 submissions are made once, ahead of the timed loop. The course is never deleted.
Course& course() {
    static Course* made = [] {
        auto* c = new Course;
        Json enrollments = Json::array();
        for (int s = 0; s < staffCount; ++s)
            enrollments.push_back({{"user_id", 100 + s}, {"type", "TaEnrollment"}});
        for (int s = 0; s < studentCount; ++s)
            enrollments.push_back({{"user_id", 1000 + s}, {"type", "StudentEnrollment"}});
        c->info.setEnrollments({enrollments.begin(), enrollments.end()});
        Json assignments = Json::array();
        for (int a = 0; a < assignmentCount; ++a)
            assignments.push_back({{"id", 5000 + a}, {"name", "A" + std::to_string(a)}});
        const Json groups = Json::array({{{"name", "Work"}, {"assignments", assignments}}});
        c->info.setAssignmentGroups({groups.begin(), groups.end()});
        // Half the assignments by one grader each, half by the students' claims.
        ConfigFile config;
        // Odd assignments have one grader, so 100 + a % 8 gives such work to 101, 103, 105 and 107
        // only. Grader 101 has assignments 1, 9, 17, 25 and 33, and 250 students in each of the 20
        // even ones: 10,000 and 5,000 submissions.
        for (int a = 0; a < assignmentCount; ++a) {
            const std::string id = std::to_string(5000 + a);
            config.assignments[id] =
                a % 2 ? AssignmentGrading{id, Grading::single, std::to_string(100 + a % staffCount)}
                      : AssignmentGrading{id, Grading::byStudent, std::nullopt};
        }
        for (int s = 0; s < studentCount; ++s) {
            const std::string id = std::to_string(1000 + s);
            config.students[id] = StudentGrading{id, std::to_string(100 + s % staffCount)};
        }
        c->info.setConfigFile(std::move(config));

        // The fixed seed repeats the same draws in each run; only the moment they are counted back
        // from differs.
        QRandomGenerator random(2027);
        const std::int64_t nowMicros = c->now.toMSecsSinceEpoch() * 1000;
        constexpr std::int64_t day = 86400LL * 1000000;
        SubmissionRead read;
        int id = 1;
        for (int a = 0; a < assignmentCount; ++a) {
            for (int s = 0; s < studentCount; ++s) {
                auto submission = std::make_shared<Submission>();
                submission->id = std::to_string(id++);
                submission->assignmentId = std::to_string(5000 + a);
                submission->userId = std::to_string(1000 + s);
                submission->workflowState = "submitted";
                // A whole number of hours back from now, 0 to 959: a draw of 36 puts the
                // submission a day and a half ago.
                const std::int64_t handedIn =
                    nowMicros - std::int64_t(random.bounded(40 * 24)) * day / 24;
                submission->submittedAt = DateTime::fromUtcMicros(handedIn);
                // Draws 0 to 7 out of 0 to 9 make about four in five graded. The grade follows up
                // to 335 hours later, capped at now: work handed in 10 hours ago with a draw of 50
                // is graded now, not 40 hours ahead.
                if (random.bounded(10) < 8) {
                    submission->workflowState = "graded";
                    submission->gradedAt = DateTime::fromUtcMicros(
                        std::min(nowMicros, handedIn + std::int64_t(random.bounded(14 * 24)) * day / 24));
                    read.handedIn.push_back(std::move(submission));
                } else {
                    read.waiting.push_back(std::move(submission));
                }
            }
        }
        c->history = SubmissionHistory(read);
        c->info.setUngradedSubmissions(read.waiting);
        return c;
    }();
    return *made;
}

void drawChart(benchmark::State& state, const std::string& graderId) {
    Course& c = course();
    QImage image(720, 400, QImage::Format_ARGB32_Premultiplied);
    const ProgressChartPainter::Colors colors{QColor("#68548e"), QColor("#7e525d"),
                                              QColor("#cbc4cf"), QColor("#49454f")};
    const QFont font = QGuiApplication::font();
    for (auto _ : state) {
        // Worked out afresh in each iteration, so the time measured covers the figures, the labels
        // and the painting. An empty graderId picks the course's counts.
        const ProgressFigures figures =
            ProgressFigures::of(c.info, c.history, c.now, QTimeZone::systemTimeZone());
        const std::vector<int> counts = graderId.empty() ? figures.course : figures.ofGrader(graderId);
        QStringList labels;
        for (const QDate& day : figures.days)
            labels << day.toString(u"ddd d MMM");
        // The image is reused, so the last chart has to be cleared first.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        ProgressChartPainter::paint(painter, QRectF(0, 0, 720, 400), counts, labels, colors, font);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["submissions"] = double(c.history.entries().size());
}

void BM_CourseChart(benchmark::State& state) { drawChart(state, {}); }
void BM_GraderChart(benchmark::State& state) { drawChart(state, "101"); }

} // namespace

BENCHMARK(BM_CourseChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraderChart)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is made, so the variable has to be set
    // before that.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

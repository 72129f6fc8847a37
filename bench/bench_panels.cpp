// Rebuilding the students and groups panels' models for a large course:
// 5,000 students, 500 groups of 10 members each (every student in one group),
// 6 staff; half the students and half the groups are claimed, spread over
// the staff, and a few claims name a grader who is no staff member.
//
// Each iteration is one rebuild as a change report runs it (TreeListModel::
// sync: the tree made anew from the course, the rows compared with the
// listed ones). "collapsed" lists only the top-level nodes, "expanded" every
// node. The claim benchmarks time the whole road of one click instead:
// setStudentGrading / setGroupGrading (file, start the upload, redistribute,
// notify) with the model's rebuild on the change report.
// Bound: every rebuild under 16 ms (one frame at 60 Hz).
#include "views/shell/app_state.h"
#include "course/course_info.h"
#include "views/grading/groups_tree_model.h"
#include "app/server_info_notifier.h"
#include "views/grading/students_tree_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>

using namespace velmora;

namespace {

constexpr int studentCount = 5000;
constexpr int groupCount = 500;
constexpr int groupSize = 10;
constexpr int staffCount = 6;
const std::string courseId = "77001";

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<ServerInfoNotifier> notifier;
    std::unique_ptr<AppState> state;

    Fixture() {
        QDir(dir.path()).mkpath("data");
        QFile prefs(dir.path() + "/data/preferences.json");
        if (!prefs.open(QIODevice::WriteOnly))
            qFatal("cannot write the preferences file");
        prefs.write(R"({"courses":[{"id":"77001","name":"Large"}],"favorites":[]})");
        prefs.close();

        ServerInfoNotifier::Options options;
        options.keychainService =
            QStringLiteral("VelmoraBenchPanels-%1").arg(QCoreApplication::applicationPid());
        options.settingsFile = dir.path() + "/settings.ini";
        options.dataDirectory = dir.path() + "/data";
        notifier = std::make_unique<ServerInfoNotifier>(options);
        // The known courses are filed as soon as the start-up read runs.
        QElapsedTimer waited;
        waited.start();
        while (!notifier->courseInfo(courseId) && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!notifier->courseInfo(courseId))
            qFatal("the course was not filed");
        fill(*notifier->courseInfo(courseId));
        state = std::make_unique<AppState>(notifier.get());
    }

    static void fill(CourseInfo& course) {
        std::vector<Json> enrollments;
        for (int i = 0; i < staffCount; ++i) {
            const int id = 900000 + i;
            enrollments.push_back(
                {{"user_id", id},
                 {"type", i < 2 ? "TeacherEnrollment" : "TaEnrollment"},
                 {"user", {{"id", id}, {"name", "Staff Member " + std::to_string(i)}}}});
        }
        for (int i = 0; i < studentCount; ++i) {
            const int id = 100000 + i;
            enrollments.push_back({{"user_id", id},
                                   {"type", "StudentEnrollment"},
                                   {"user",
                                    {{"id", id},
                                     {"name", "Student Number " + std::to_string(i)},
                                     {"login_id", "s" + std::to_string(id)}}}});
        }
        course.setEnrollments(enrollments);

        std::vector<Json> groups;
        for (int g = 0; g < groupCount; ++g)
            groups.push_back({{"id", 500000 + g},
                              {"name", "Project Team " + std::to_string(g + 1)},
                              {"members_count", groupSize}});
        course.setGroups(groups);
        int g = 0;
        for (const auto& [id, group] : course.groupsById()) {
            // Teams mix students from across the list.
            for (int m = 0; m < groupSize; ++m)
                group->memberIds.push_back(std::to_string(100000 + m * groupCount + g));
            ++g;
        }

        ConfigFile config;
        for (int i = 0; i < studentCount; i += 2) {
            const std::string id = std::to_string(100000 + i);
            const std::string grader =
                i % 50 == 0 ? "123" : std::to_string(900000 + (i / 2) % staffCount);
            config.students.insert_or_assign(id, StudentGrading{id, grader});
        }
        for (int i = 0; i < groupCount; i += 2) {
            const std::string id = std::to_string(500000 + i);
            config.groups.insert_or_assign(
                id, GroupGrading{id, std::to_string(900000 + (i / 2) % staffCount)});
        }
        course.setConfigFile(std::move(config));
    }
};

template <typename Model> void rebuild(benchmark::State& state, bool expanded) {
    Model model;
    model.setCourseId(QString::fromStdString(courseId));
    if (expanded) {
        QStringList keys;
        for (const TreeListModel::Node& node : model.nodes())
            if (node.depth == 0)
                keys << node.key;
        for (const QString& key : keys)
            model.setExpanded(key, true);
    }
    for (auto _ : state)
        model.sync();
    state.counters["nodes"] = double(model.nodes().size());
    state.counters["rows"] = double(model.rowCount());
}

void BM_StudentsRebuild(benchmark::State& state) {
    rebuild<StudentsTreeModel>(state, state.range(0) != 0);
}
void BM_GroupsRebuild(benchmark::State& state) {
    rebuild<GroupsTreeModel>(state, state.range(0) != 0);
}

// One click: claim, then release, of the same student or group.
template <typename Model> void claimRoad(benchmark::State& state, const QString& id) {
    Model model;
    model.setCourseId(QString::fromStdString(courseId));
    bool claim = true;
    for (auto _ : state) {
        if (claim)
            model.claim(id);
        else
            model.release(id);
        claim = !claim;
    }
    state.counters["rows"] = double(model.rowCount());
}

void BM_StudentClaim(benchmark::State& state) {
    claimRoad<StudentsTreeModel>(state, QStringLiteral("102501"));
}
void BM_GroupClaim(benchmark::State& state) {
    claimRoad<GroupsTreeModel>(state, QStringLiteral("500251"));
}

} // namespace

BENCHMARK(BM_StudentsRebuild)->ArgName("expanded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupsRebuild)->ArgName("expanded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudentClaim)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupClaim)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // Built once; every benchmark reads the same course.
    Fixture data;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Bound: each rebuild under 16 ms.\n");
    return 0;
}

// Benchmarks of the allocation tools on a large course: dividing 5,000
// students (or 500 groups) among 20 staff with weights, counted from 100,000
// ungraded submissions, and reading a 5,000-row allocation spreadsheet back.
//
// Bounds: the split, entries built from the course included, 50 ms; the
// import 100 ms (Release).

#include "allocation/allocation_csv.h"
#include "allocation/work_split.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr int kStudents = 5'000;
constexpr int kGroups = 500;
constexpr int kStaff = 20;
constexpr int kAssignments = 100;
constexpr int kSubmissions = 100'000;

std::string studentId(int k) {
    return std::to_string(210'000 + k);
}
std::string staffId(int s) {
    return std::to_string(190'000 + s);
}
std::string groupId(int g) {
    return std::to_string(7'300 + g);
}
std::string assignmentId(int a) {
    return std::to_string(45'000 + a);
}

EnrollmentPtr person(const std::string& id, const char* type, std::string name, std::string login,
                     std::string sisId) {
    Enrollment enrollment;
    enrollment.userId = id;
    enrollment.type = type;
    User user;
    user.id = id;
    user.name = std::move(name);
    user.loginId = std::move(login);
    user.hasLoginId = true;
    user.sisUserId = std::move(sisId);
    user.hasSisUserId = !user.sisUserId.empty();
    enrollment.user = std::make_shared<const User>(std::move(user));
    return std::make_shared<const Enrollment>(std::move(enrollment));
}

// A third of the assignments graded by student, a third by group, the rest
// by a single grader or automatically; 60 % of the students and groups
// claimed. Submission i pairs a student and an assignment through a stride
// prime to their product, so the work per student varies and no pair repeats.
const CourseInfo& largeCourse() {
    static const CourseInfo course = [] {
        CourseInfo info("Large Course");
        std::vector<EnrollmentPtr> people;
        for (int s = 0; s < kStaff; ++s)
            people.push_back(person(staffId(s), "TaEnrollment", "Staff " + std::to_string(s),
                                    "staff" + std::to_string(s), ""));
        for (int k = 0; k < kStudents; ++k)
            people.push_back(person(studentId(k), "StudentEnrollment",
                                    "Student " + std::to_string(k * 7'919 % kStudents) + ", Alex",
                                    "s" + std::to_string(k), "SIS" + std::to_string(k)));
        info.fileEnrollments(people);
        std::vector<GroupPtr> groups;
        for (int g = 0; g < kGroups; ++g)
            groups.push_back(
                std::make_shared<Group>(Group{"Team " + std::to_string(g), groupId(g), 10, {}}));
        info.fileGroups(groups);

        ConfigFile config;
        for (int a = 0; a < kAssignments; ++a) {
            const Grading mode = a % 3 == 0   ? Grading::byStudent
                                 : a % 3 == 1 ? Grading::byGroup
                                 : a % 2      ? Grading::single
                                              : Grading::autograded;
            config.assignments.insert_or_assign(
                assignmentId(a), AssignmentGrading{assignmentId(a), mode, staffId(a % kStaff)});
        }
        for (int k = 0; k < kStudents; ++k)
            if (k % 5 < 3)
                config.students.insert_or_assign(
                    studentId(k), StudentGrading{studentId(k), staffId(k * 13 % kStaff)});
        for (int g = 0; g < kGroups; ++g)
            if (g % 5 < 3)
                config.groups.insert_or_assign(groupId(g),
                                               GroupGrading{groupId(g), staffId(g * 7 % kStaff)});
        info.setConfigFile(std::move(config));

        std::vector<SubmissionPtr> submissions;
        submissions.reserve(kSubmissions);
        for (int i = 0; i < kSubmissions; ++i) {
            const long long pair = static_cast<long long>(i) * 7'919 % (kStudents * kAssignments);
            const int student = static_cast<int>(pair % kStudents);
            Submission submission;
            submission.id = std::to_string(98'000'000 + i);
            submission.assignmentId = assignmentId(static_cast<int>(pair / kStudents));
            submission.userId = studentId(student);
            if (student % 10 != 9)
                submission.groupId = groupId(student % kGroups);
            submissions.push_back(std::make_shared<const Submission>(std::move(submission)));
        }
        info.setUngradedSubmissions(std::move(submissions));
        return info;
    }();
    return course;
}

// Weights from 0.5 to 2, one TA at none.
std::vector<WorkSplit::Grader> weightedStaff() {
    std::vector<WorkSplit::Grader> graders;
    for (int s = 0; s < kStaff; ++s)
        graders.push_back({staffId(s), s == 3 ? 0.0 : 0.5 + (s % 4) * 0.5});
    return graders;
}

// The whole step a screen runs on each change of a weight: entries and their
// ungraded counts from the course, the division, the per-grader figures.
// Argument: 0 divides only the unclaimed entries, 1 all of them.
void BM_SplitStudents(benchmark::State& state) {
    const CourseInfo& course = largeCourse();
    const std::vector<WorkSplit::Grader> graders = weightedStaff();
    const auto scope = state.range(0) ? WorkSplit::Scope::all : WorkSplit::Scope::unclaimed;
    std::size_t divided = 0;
    for (auto _ : state) {
        WorkSplit::Result result =
            WorkSplit::divide(course, WorkSplit::Kind::students, graders, scope);
        divided = result.claims.size();
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(scope == WorkSplit::Scope::all ? "all" : "unclaimed");
    state.counters["divided"] = static_cast<double>(divided);
}
BENCHMARK(BM_SplitStudents)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SplitGroups(benchmark::State& state) {
    const CourseInfo& course = largeCourse();
    const std::vector<WorkSplit::Grader> graders = weightedStaff();
    for (auto _ : state) {
        WorkSplit::Result result =
            WorkSplit::divide(course, WorkSplit::Kind::groups, graders, WorkSplit::Scope::all);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SplitGroups)->Unit(benchmark::kMillisecond);

void BM_ExportStudentsCsv(benchmark::State& state) {
    const CourseInfo& course = largeCourse();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string file = AllocationCsv::exportStudents(course);
        bytes = file.size();
        benchmark::DoNotOptimize(file);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportStudentsCsv)->Unit(benchmark::kMillisecond);

// 5,000 rows (one per student), every one matched by login.
void BM_ImportStudentsCsv(benchmark::State& state) {
    const CourseInfo& course = largeCourse();
    const std::string file = AllocationCsv::exportStudents(course);
    std::size_t matched = 0;
    for (auto _ : state) {
        AllocationCsv::Import import = AllocationCsv::importStudents(course, file);
        matched = import.rows.size();
        benchmark::DoNotOptimize(import);
    }
    if (matched != kStudents)
        state.SkipWithError("not every row was matched");
    state.counters["rows"] = static_cast<double>(matched);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ImportStudentsCsv)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora

BENCHMARK_MAIN();

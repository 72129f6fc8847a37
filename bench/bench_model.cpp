// Benchmarks of the course data model: reading Canvas submissions, the
// distribution of ungraded work, and the heap held per Submission record.
//
// The figures and their bounds are printed after the table; the counters
// carry the same numbers for --benchmark_format=json.

#include "grading/config_merge.h"
#include "course/course_cache.h"
#include "course/course_info.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>
#include <time.h>
#include <vector>

// Counting allocator: every operator new of the process goes through here.
// Counting is off except around the memory measurement, so the timed
// benchmarks pay one untaken branch per allocation.
namespace {
bool g_countAllocations = false;
long long g_liveBytes = 0;
long long g_liveBlocks = 0;
} // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        throw std::bad_alloc();
    if (g_countAllocations) {
        g_liveBytes += static_cast<long long>(malloc_usable_size(p));
        ++g_liveBlocks;
    }
    return p;
}

void operator delete(void* p) noexcept {
    if (p && g_countAllocations) {
        g_liveBytes -= static_cast<long long>(malloc_usable_size(p));
        --g_liveBlocks;
    }
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace velmora {
namespace {

// A course of the size the bounds are stated for.
constexpr int kSubmissions = 100'000;
constexpr int kStudents = 5'000;
constexpr int kGroups = 500;
constexpr int kStaff = 50;
constexpr int kAssignments = 100;
constexpr int kCourseId = 4821;

std::string studentId(int k) {
    return std::to_string(210'000 + k);
}
std::string staffId(int s) {
    return std::to_string(190'000 + s);
}
// Someone who once claimed work but is no longer staff of the course.
std::string formerStaffId(int x) {
    return std::to_string(170'000 + x);
}
std::string groupId(int g) {
    return std::to_string(7'300 + g);
}
std::string assignmentId(int a) {
    return std::to_string(45'000 + a);
}

// Every tenth student is in no group; the others are ten to a group.
bool hasGroup(int student) {
    return student % 10 != 9;
}
int groupOf(int student) {
    return student % kGroups;
}

// Submission i is the one of student `student` for assignment `assignment`;
// 7919 is prime to 500,000, so no pair occurs twice.
struct Pair {
    int student;
    int assignment;
};
Pair pairOf(int i) {
    const long long p = (static_cast<long long>(i) * 7919) % (kStudents * kAssignments);
    return {static_cast<int>(p % kStudents), static_cast<int>(p / kStudents)};
}

std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Two shapes of the same submission. `compact` (about 400 bytes) is the size
// the reading bound is stated for; `full` adds the remaining members Canvas
// sends for a plain submission list (about 700 bytes).
enum class Shape { compact, full };

// One submission object as Canvas lists it with include[]=group.
void appendSubmission(std::string& out, int i, Shape shape) {
    const Pair pair = pairOf(i);
    const std::string user = studentId(pair.student);
    const std::string assignment = assignmentId(pair.assignment);
    const std::string attempt = std::to_string(1 + i % 3 / 2);
    const bool late = i % 7 == 0;
    out += "{\"id\":" + std::to_string(98'000'000 + i);
    out += ",\"body\":null,\"url\":null,\"grade\":null,\"score\":null,\"submitted_at\":\"2026-" +
           twoDigits(9 + i % 4) + "-" + twoDigits(1 + i % 28) + "T" + twoDigits(i % 24) + ":" +
           twoDigits(i * 7 % 60) + ":" + twoDigits(i * 13 % 60) + "Z\"";
    out += ",\"assignment_id\":" + assignment + ",\"user_id\":" + user;
    out += ",\"submission_type\":\"online_upload\",\"workflow_state\":\"submitted\","
           "\"grade_matches_current_submission\":true,\"graded_at\":null,\"grader_id\":null,"
           "\"attempt\":" +
           attempt + ",\"cached_due_date\":\"2026-" + twoDigits(9 + pair.assignment % 4) + "-" +
           twoDigits(1 + pair.assignment % 28) + "T21:59:59Z\",\"excused\":false";
    if (shape == Shape::full)
        out += ",\"late_policy_status\":null,\"points_deducted\":null,"
               "\"grading_period_id\":null,\"extra_attempts\":null,\"posted_at\":null";
    out += std::string(",\"late\":") + (late ? "true" : "false") +
           ",\"missing\":false,\"seconds_late\":" + std::to_string(late ? 3600 + i % 86400 : 0);
    if (shape == Shape::full)
        out += ",\"entered_grade\":null,\"entered_score\":null,\"preview_url\":\"https://"
               "canvas.example.edu/courses/" +
               std::to_string(kCourseId) + "/assignments/" + assignment + "/submissions/" + user +
               "?preview=1&version=" + attempt + "\"";
    out += ",\"group\":";
    if (hasGroup(pair.student))
        out += "{\"id\":" + groupId(groupOf(pair.student)) + ",\"name\":\"Team " +
               std::to_string(groupOf(pair.student) + 1) + "\"}}";
    else
        out += "{\"id\":null,\"name\":null}}";
}

// The submission list reply: one JSON array of 100,000 objects, built on
// first use.
const std::string& submissionsText(Shape shape) {
    static std::string texts[2];
    std::string& text = texts[static_cast<int>(shape)];
    if (text.empty()) {
        text = "[";
        for (int i = 0; i < kSubmissions; ++i) {
            if (i)
                text += ',';
            appendSubmission(text, i, shape);
        }
        text += ']';
    }
    return text;
}

std::vector<SubmissionPtr> readSubmissions(const Json& array) {
    std::vector<SubmissionPtr> records;
    records.reserve(array.size());
    for (const Json& element : array)
        records.push_back(std::make_shared<const Submission>(Submission::fromJson(element)));
    return records;
}

// CPU time of this thread. Other work on a shared machine stretches the wall
// clock but not this, so the ratios stay comparable under load.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds per iteration of the last run of each benchmark, for the summary.
double g_readSeconds[2] = {};
double g_pairedParseSeconds[2] = {};
double g_assignSecondsPerSubmission = 0;
double g_bytesPerRecord = 0;

benchmark::Counter perSubmission() {
    return benchmark::Counter(kSubmissions, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

// A: the bare parse of the reply text. Freeing the document is timed neither
// here nor in B. Argument: the Shape.
void BM_ParseSubmissions(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const std::string& text = submissionsText(shape);
    for (auto _ : state) {
        const double start = threadSeconds();
        Json document = Json::parse(text);
        const double elapsed = threadSeconds() - start;
        benchmark::DoNotOptimize(document);
        state.SetIterationTime(elapsed);
    }
    state.SetLabel(shape == Shape::compact ? "compact" : "full");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["per_submission"] = perSubmission();
    state.counters["bytes_per_object"] =
        static_cast<double>(text.size()) / static_cast<double>(kSubmissions);
}

// B: the same parse, then every element read into a shared Submission. Each
// iteration also times a bare parse next to it, alternating which goes first,
// so the ratio compares runs made under the same machine load. Only the
// parsing and reading are timed (manual time), not the freeing.
void BM_ReadSubmissions(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const std::string& text = submissionsText(shape);
    double readTotal = 0;
    double parseTotal = 0;
    bool parseFirst = true;
    for (auto _ : state) {
        const auto timeParse = [&] {
            const double start = threadSeconds();
            Json document = Json::parse(text);
            parseTotal += threadSeconds() - start;
            benchmark::DoNotOptimize(document);
        };
        if (parseFirst)
            timeParse();
        const double start = threadSeconds();
        Json document = Json::parse(text);
        std::vector<SubmissionPtr> records = readSubmissions(document);
        const double elapsed = threadSeconds() - start;
        benchmark::DoNotOptimize(records);
        readTotal += elapsed;
        state.SetIterationTime(elapsed);
        if (!parseFirst) {
            document = Json();
            records.clear();
            timeParse();
        }
        parseFirst = !parseFirst;
    }
    const auto iterations = static_cast<double>(state.iterations());
    g_readSeconds[state.range(0)] = readTotal / iterations;
    g_pairedParseSeconds[state.range(0)] = parseTotal / iterations;
    state.SetLabel(shape == Shape::compact ? "compact" : "full");
    state.counters["per_submission"] = perSubmission();
    state.counters["x_bare_parse"] = readTotal / parseTotal;
}

// The course of the distribution benchmark: 50 staff, 5,000 students, claims
// on most students and groups, and assignments spread over all modes.
struct DistributionFixture {
    CourseInfo info{"Distributed Systems"};
    int queued = 0;
};

// 10 % without an entry (nullopt), 5 % undefined, 10 % autograded,
// 20 % single, 30 % byStudent, 25 % byGroup.
std::optional<Grading> modeOf(int assignment) {
    const int slot = assignment % 20;
    if (slot < 2)
        return std::nullopt;
    if (slot < 3)
        return Grading::undefined;
    if (slot < 5)
        return Grading::autograded;
    if (slot < 9)
        return Grading::single;
    if (slot < 15)
        return Grading::byStudent;
    return Grading::byGroup;
}

// A claim: 70 % by staff, 10 % released, 10 % by someone no longer staff,
// 10 % never made (nullopt of the outer optional).
std::optional<std::optional<std::string>> claimFor(int n) {
    const int slot = n * 37 % 10;
    if (slot < 7)
        return std::optional<std::string>(staffId(n * 11 % kStaff));
    if (slot < 8)
        return std::optional<std::string>();
    if (slot < 9)
        return std::optional<std::string>(formerStaffId(n % 7));
    return std::nullopt;
}

DistributionFixture& distributionFixture() {
    static DistributionFixture fixture = [] {
        DistributionFixture c;
        std::vector<Json> enrollments;
        for (int s = 0; s < kStaff; ++s)
            enrollments.push_back(Json{{"user_id", 190'000 + s},
                                       {"type", s < 10 ? "TeacherEnrollment" : "TaEnrollment"},
                                       {"role", s < 10 ? "TeacherEnrollment" : "TaEnrollment"},
                                       {"course_id", kCourseId},
                                       {"enrollment_state", "active"}});
        for (int k = 0; k < kStudents; ++k)
            enrollments.push_back(Json{{"user_id", 210'000 + k},
                                       {"type", "StudentEnrollment"},
                                       {"role", "StudentEnrollment"},
                                       {"course_id", kCourseId},
                                       {"enrollment_state", "active"}});
        c.info.setEnrollments(enrollments);

        ConfigFile config;
        for (int a = 0; a < kAssignments; ++a) {
            const std::optional<Grading> mode = modeOf(a);
            if (!mode)
                continue;
            std::optional<std::string> grader;
            if (*mode == Grading::single)
                grader = claimFor(a).value_or(std::nullopt);
            config.assignments.insert_or_assign(assignmentId(a),
                                                AssignmentGrading{assignmentId(a), *mode, grader});
        }
        // Claims are filed in an order unrelated to the ids, as graders make them.
        for (int n = 0; n < kStudents; ++n) {
            const int k = n * 2'003 % kStudents;
            if (const auto claim = claimFor(k))
                config.students.insert_or_assign(studentId(k),
                                                 StudentGrading{studentId(k), *claim});
        }
        for (int n = 0; n < kGroups; ++n) {
            const int g = n * 37 % kGroups;
            if (const auto claim = claimFor(g + 1))
                config.groups.insert_or_assign(groupId(g), GroupGrading{groupId(g), *claim});
        }
        c.info.setConfigFile(std::move(config));

        c.info.setUngradedSubmissions(
            readSubmissions(Json::parse(submissionsText(Shape::compact))));
        for (const auto& [grader, queue] : c.info.ungradedByGrader())
            c.queued += static_cast<int>(queue->size());
        return c;
    }();
    return fixture;
}

void BM_AssignUngradedSubmissions(benchmark::State& state) {
    DistributionFixture& fixture = distributionFixture();
    const double start = threadSeconds();
    for (auto _ : state) {
        fixture.info.assignUngradedSubmissions();
        benchmark::ClobberMemory();
    }
    g_assignSecondsPerSubmission =
        (threadSeconds() - start) / static_cast<double>(state.iterations()) / kSubmissions;
    state.counters["per_submission"] = perSubmission();
    // How much of the work lands in a queue: a sanity check of the fixture.
    state.counters["queued_share"] = static_cast<double>(fixture.queued) / kSubmissions;
    state.counters["queues"] = static_cast<double>(fixture.info.ungradedByGrader().size());
}

// Heap held by the records of one submission list reply: the Submission,
// its shared_ptr control block and the strings it owns. The document stays
// alive across the measurement and the list's own array is reserved before
// it, so neither is counted.
void BM_SubmissionMemory(benchmark::State& state) {
    const Json document = Json::parse(submissionsText(Shape::compact));
    for (auto _ : state) {
        std::vector<SubmissionPtr> records;
        records.reserve(document.size());

        const struct mallinfo2 heapBefore = mallinfo2();
        const long long bytesBefore = g_liveBytes;
        const long long blocksBefore = g_liveBlocks;
        g_countAllocations = true;
        for (const Json& element : document)
            records.push_back(std::make_shared<const Submission>(Submission::fromJson(element)));
        g_countAllocations = false;
        const struct mallinfo2 heapAfter = mallinfo2();

        const auto n = static_cast<double>(records.size());
        g_bytesPerRecord = static_cast<double>(g_liveBytes - bytesBefore) / n;
        state.counters["bytes_per_record"] = g_bytesPerRecord;
        state.counters["blocks_per_record"] = static_cast<double>(g_liveBlocks - blocksBefore) / n;
        state.counters["heap_bytes_per_record"] =
            static_cast<double>(heapAfter.uordblks - heapBefore.uordblks) / n;
        state.counters["sizeof_Submission"] = sizeof(Submission);
        benchmark::DoNotOptimize(records);
    }
}

const char* verdict(bool ok) {
    return ok ? "within bound" : "OVER BOUND";
}

} // namespace

// The bounds, on standard error so that stdout stays the reporter's.
void printSummary() {
    for (const Shape shape : {Shape::compact, Shape::full}) {
        const int i = static_cast<int>(shape);
        if (g_pairedParseSeconds[i] <= 0 || g_readSeconds[i] <= 0)
            continue;
        const double ratio = g_readSeconds[i] / g_pairedParseSeconds[i];
        std::fprintf(stderr,
                     "reading %d %s submissions (%zu bytes each): %.2f x the bare parse "
                     "(bound 3 x, %s)\n",
                     kSubmissions, shape == Shape::compact ? "compact" : "full",
                     submissionsText(shape).size() / kSubmissions, ratio, verdict(ratio <= 3.0));
    }
    if (g_assignSecondsPerSubmission > 0) {
        const double ns = g_assignSecondsPerSubmission * 1e9;
        std::fprintf(stderr,
                     "assignUngradedSubmissions: %.1f ns per submission (bound 200 ns, %s)\n", ns,
                     verdict(ns <= 200.0));
    }
    if (g_bytesPerRecord > 0)
        std::fprintf(stderr, "memory held per Submission record: %.0f bytes\n", g_bytesPerRecord);
}

namespace {

// A stamped configuration of `entries` claims (students, then a tenth as
// many groups and assignments), as a course of that size would hold.
ConfigFile largeConfig(int entries) {
    ConfigFile config;
    const ChangeStamp stamp{1'765'800'000'000'000, "900001"};
    for (int i = 0; i < entries; ++i) {
        const std::string id = std::to_string(100000 + i);
        config.students.insert_or_assign(
            id, StudentGrading{id, std::to_string(900000 + i % 20), stamp});
        if (i % 10 == 0)
            config.groups.insert_or_assign(
                id, GroupGrading{id, std::to_string(900000 + i % 20), stamp});
    }
    return config;
}

// Reading the file's text into the configuration (the download path).
void BM_ConfigFileRead(benchmark::State& state) {
    const std::string text = largeConfig(int(state.range(0))).toText();
    for (auto _ : state) {
        ConfigFile config = ConfigFile::fromText(text);
        benchmark::DoNotOptimize(config);
    }
    state.counters["bytes"] = double(text.size());
}

// Writing the configuration as the file's text (the upload path).
void BM_ConfigFileWrite(benchmark::State& state) {
    const ConfigFile config = largeConfig(int(state.range(0)));
    for (auto _ : state) {
        std::string text = config.toText();
        benchmark::DoNotOptimize(text);
    }
}

// Merging a download where every entry differs from the held one.
void BM_ConfigMerge(benchmark::State& state) {
    const ConfigFile held = largeConfig(int(state.range(0)));
    ConfigFile server = held;
    for (auto it = server.students.begin(); it != server.students.end(); ++it)
        it.value().stamp->changedAtMicros += 1;
    for (auto _ : state) {
        ConfigMerge::Result result = ConfigMerge::mergeDownload(held, server, 0, "900001");
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK(BM_ParseSubmissions)
    ->Arg(static_cast<int>(Shape::compact))
    ->Arg(static_cast<int>(Shape::full))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK(BM_ReadSubmissions)
    ->Arg(static_cast<int>(Shape::compact))
    ->Arg(static_cast<int>(Shape::full))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK(BM_AssignUngradedSubmissions)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_SubmissionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigFileRead)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigFileWrite)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigMerge)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora

// The course cache: saving and loading the snapshot of a large course, each
// through the worker thread and the disk, as opening a course does.
namespace velmora {
namespace {

constexpr int kCacheStaff = 50;
constexpr int kCacheStudents = 20'000;
constexpr int kCacheGroups = 2'000;
constexpr int kCacheAssignmentGroups = 10;
constexpr int kCacheAssignmentsPerGroup = 20;
constexpr int kCacheSubmissions = 200'000;

EnrollmentPtr cacheEnrollment(const std::string& id, const std::string& name, bool staff) {
    auto user = std::make_shared<User>();
    user->id = id;
    user->name = name;
    user->loginId = "u" + id;
    user->hasLoginId = true;
    user->sisUserId = "SIS-" + id;
    user->hasSisUserId = true;
    user->email = "u" + id + "@example.edu";
    auto enrollment = std::make_shared<Enrollment>();
    enrollment->userId = id;
    enrollment->sisUserId = user->sisUserId;
    enrollment->type = staff ? "TaEnrollment" : "StudentEnrollment";
    enrollment->courseSectionId = "31000";
    enrollment->courseId = std::to_string(kCourseId);
    enrollment->role = enrollment->type;
    enrollment->user = std::move(user);
    enrollment->enrollmentState = "active";
    return enrollment;
}

// 50 staff and 20,000 students, 2,000 groups of nine, 200 assignments, a
// claim on every student and group, and 200,000 ungraded submissions, nine
// in ten of them group work.
CourseCache::Snapshot largeSnapshot() {
    CourseCache::Snapshot snapshot;
    snapshot.savedAt = QDateTime::currentDateTimeUtc();
    const ChangeStamp stamp{1'765'800'000'123'456, "190000"};
    for (int s = 0; s < kCacheStaff; ++s)
        snapshot.enrollments.push_back(
            cacheEnrollment(staffId(s), "Tutor " + std::to_string(s) + " Ølstad", true));
    for (int k = 0; k < kCacheStudents; ++k) {
        snapshot.enrollments.push_back(
            cacheEnrollment(studentId(k), "Student " + std::to_string(k) + " Müller", false));
        snapshot.config.students.insert_or_assign(
            studentId(k), StudentGrading{studentId(k), staffId(k % kCacheStaff), stamp});
    }
    for (int g = 0; g < kCacheGroups; ++g) {
        auto group = std::make_shared<Group>();
        group->id = groupId(g);
        group->name = "Gruppe " + std::to_string(g);
        for (int m = 0; m < 9; ++m)
            group->memberIds.push_back(studentId(g * 9 + m));
        group->membersCount = std::int64_t(group->memberIds.size());
        snapshot.config.groups.insert_or_assign(
            group->id, GroupGrading{group->id, staffId(g % kCacheStaff), stamp});
        snapshot.groups.push_back(std::move(group));
    }
    for (int ag = 0; ag < kCacheAssignmentGroups; ++ag) {
        auto assignmentGroup = std::make_shared<AssignmentGroup>();
        assignmentGroup->name = "Übungsblätter " + std::to_string(ag);
        for (int i = 0; i < kCacheAssignmentsPerGroup; ++i) {
            const int a = ag * kCacheAssignmentsPerGroup + i;
            auto assignment = std::make_shared<Assignment>();
            assignment->id = assignmentId(a);
            assignment->name = "Blatt " + std::to_string(a);
            assignment->pointsPossible = 10.5;
            snapshot.config.assignments.insert_or_assign(
                assignment->id,
                AssignmentGrading{assignment->id, Grading::byGroup, std::nullopt, stamp});
            assignmentGroup->assignments.push_back(std::move(assignment));
        }
        snapshot.assignmentGroups.push_back(std::move(assignmentGroup));
    }
    const int assignments = kCacheAssignmentGroups * kCacheAssignmentsPerGroup;
    for (int i = 0; i < kCacheSubmissions; ++i) {
        const int student = i % kCacheStudents;
        auto submission = std::make_shared<Submission>();
        submission->id = std::to_string(98'000'000 + i);
        submission->userId = studentId(student);
        submission->assignmentId = assignmentId(i / kCacheStudents % assignments);
        submission->grade = "null";
        submission->workflowState = "submitted";
        submission->submittedAt =
            DateTime::fromUtcMicros(1'765'800'000'000'000 + std::int64_t(i) * 1'234'567);
        if (i % 10 != 0)
            submission->groupId = groupId(student / 9 % kCacheGroups);
        snapshot.ungraded.push_back(std::move(submission));
    }
    return snapshot;
}

// Times from the call to the end of the wait, as the caller sees it; freeing
// the loaded snapshot is not timed. "caller" is what save() takes on the
// calling thread before it hands the work over (copying the groups).
void BM_CourseCacheSaveLoad(benchmark::State& state) {
    if (!QCoreApplication::instance()) {
        // QCoro's waits need an event loop; left for the process to end with.
        static int argc = 1;
        static char name[] = "bench_model";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) {
        return std::chrono::duration<double>(d).count();
    };
    const CourseCache::Snapshot snapshot = largeSnapshot();
    QTemporaryDir dir;
    CourseCache cache(dir.path(), QStringLiteral("canvas.example.edu"));
    const std::string courseId = std::to_string(kCourseId);
    double caller = 0, save = 0, load = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        QCoro::Task<> saving = cache.save(courseId, snapshot);
        const auto handedOver = Clock::now();
        QCoro::waitFor(saving);
        const auto saved = Clock::now();
        std::optional<CourseCache::Snapshot> loaded = QCoro::waitFor(cache.load(courseId));
        const auto end = Clock::now();
        if (!loaded || loaded->ungraded.size() != snapshot.ungraded.size()) {
            state.SkipWithError("the cache did not give back the course");
            break;
        }
        caller += seconds(handedOver - start);
        save += seconds(saved - start);
        load += seconds(end - saved);
        state.SetIterationTime(seconds(end - start));
    }
    const auto average = [](double total) {
        return benchmark::Counter(total * 1e3, benchmark::Counter::kAvgIterations);
    };
    state.counters["save_ms"] = average(save);
    state.counters["load_ms"] = average(load);
    state.counters["caller_ms"] = average(caller);
    state.counters["file_MB"] = double(QFileInfo(cache.filePath(courseId)).size()) / 1e6;
}

BENCHMARK(BM_CourseCacheSaveLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    velmora::printSummary();
    return 0;
}

// The course page's CSV menu on the seeded course 31207, against the Canvas
// sandbox: the claims written to a file, the file edited as a spreadsheet
// user would, read back (nothing changes before the confirmation), imported
// in one upload and undone; and files that cannot be read. The file dialogs
// are looked at, not driven: the state is handed the paths they would give.
#include "canvas_sandbox.h"
#include "course/course_info.h"
#include "views/course/csv_exchange_state.h"
#include "screen_fixture.h"
#include "seeded_ids.h"

#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>
#include <map>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using velmora::sandbox::CanvasSandbox;
using velmora::test::isShown;
using velmora::test::ScreenHarness;

namespace {

const QString courseId = velmora::test::seeded::courseId;
const QByteArray bom = "\xEF\xBB\xBF";

// Entry id → grader id, for every student (or group) of the course.
using Claims = std::map<std::string, std::optional<std::string>>;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestCsvScreens : public QObject, velmora::test::ScreenFixture {
    Q_OBJECT
public:
    TestCsvScreens()
        : ScreenFixture(QStringLiteral("VelmoraCsvScreens")) {}

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void exportEditImportAndUndo_data();
    void exportEditImportAndUndo();
    void malformedFileChangesNothing_data();
    void malformedFileChangesNothing();
    void saveDialogSaysSaveWithWholeName_data();
    void saveDialogSaysSaveWithWholeName();

private:
    // Starts the application and opens the course page with its
    // configuration on Canvas.
    void openCourse();
    // Waits until every change is on Canvas and no upload runs any more,
    // then forgets the requests so far.
    void settle();
    CourseInfo& course() const { return *m_app->notifier().courseInfo(courseId.toStdString()); }
    CsvExchangeState* exchange() const {
        return qobject_cast<CsvExchangeState*>(m_app->find("csvExchangeState"));
    }
    Claims held(bool groups) const;
    // The configuration file as the sandbox holds it now.
    Json uploaded() const;
    // Requests that may change something on Canvas since the last clear.
    int writes() const;
    // Uploads of the configuration file (each announced to the course's files).
    int uploads() const;
    QString text(const QString& name) const {
        QQuickItem* item = m_app->shownItem(name);
        return item ? item->property("text").toString()
                    : QStringLiteral("<not shown: %1>").arg(name);
    }

    std::unique_ptr<QTemporaryDir> m_files;
};

void TestCsvScreens::initTestCase() {
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(startScreens());
}

void TestCsvScreens::init() {
    renewApp();
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
}

void TestCsvScreens::cleanup() {
    endApp();
    m_files.reset();
    // Uploads changed the course's files: every test starts from the seed.
    QVERIFY(reseed());
}

void TestCsvScreens::openCourse() {
    openSeededCourse(QSize(1600, 1200));
    QTRY_VERIFY_WITH_TIMEOUT(!course().students().empty() && !course().groups().empty(), 10000);
    QVERIFY(exchange());
    settle();
}

void TestCsvScreens::settle() {
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    // An upload that brings the server's copy up to date follows the
    // download without counting as a change here.
    for (int quiet = 0; quiet < 20; ++quiet) {
        m_sandbox->clearRequests();
        QTest::qWait(1000);
        if (writes() == 0)
            return;
    }
    QFAIL("uploads go on");
}

Claims TestCsvScreens::held(bool groups) const {
    Claims claims;
    const ConfigFile& config = course().configFile();
    if (groups) {
        for (const GroupPtr& group : course().groups()) {
            const auto claim = config.groups.find(group->id);
            claims[group->id] =
                claim == config.groups.end() ? std::nullopt : claim->second.graderId;
        }
    } else {
        for (const EnrollmentPtr& student : course().students()) {
            const auto claim = config.students.find(student->userId);
            claims[student->userId] =
                claim == config.students.end() ? std::nullopt : claim->second.graderId;
        }
    }
    return claims;
}

Json TestCsvScreens::uploaded() const {
    const QByteArray bytes = m_sandbox->fileContent(courseId.toLongLong(), "velmora_config.json");
    try {
        return json::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (...) {
        return Json();
    }
}

int TestCsvScreens::writes() const {
    int count = 0;
    for (const auto& request : m_sandbox->requests())
        count += request.method != "GET";
    return count;
}

int TestCsvScreens::uploads() const {
    int count = 0;
    for (const auto& request : m_sandbox->requests())
        count += request.method == "POST" && request.path.endsWith(u"/31207/files");
    return count;
}

void TestCsvScreens::exportEditImportAndUndo_data() {
    QTest::addColumn<bool>("groups");
    QTest::newRow("students") << false;
    QTest::newRow("groups") << true;
}

// Everything claimed by one grader and exported; in the file two entries
// handed to another grader, one released, one given a grader who is no staff
// member, and an entry added that the course lacks. The confirmation counts
// the changes and lists both rows that cannot be applied with their lines,
// and nothing changes until it is confirmed; then one upload carries exactly
// these claims, and Undo puts them back on Canvas too.
void TestCsvScreens::exportEditImportAndUndo() {
    QFETCH(bool, groups);
    openCourse();
    CsvExchangeState* state = exchange();
    const QString noun = groups ? "groups" : "students";
    const char* section = groups ? "groups" : "students";

    // The menu proposes "COURSE NAME students.csv" in the documents folder.
    QVERIFY(m_app->click("courseMenuButton"));
    QTRY_VERIFY(m_app->find("courseMenu")->property("opened").toBool());
    QVERIFY(m_app->click(groups ? "exportGroupsItem" : "exportStudentsItem"));
    QObject* saveDialog = m_app->find("csvExportDialog");
    QTRY_VERIFY(saveDialog->property("visible").toBool());
    const QUrl proposed = state->defaultExportFile(groups);
    QCOMPARE(proposed.fileName(), "Software Engineering 2026 " + noun + ".csv");
    QCOMPARE(proposed.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash),
             state->documentsFolder());
    QCOMPARE(saveDialog->property("selectedFile").toUrl(), proposed);
    QMetaObject::invokeMethod(saveDialog, "reject");
    QTRY_VERIFY(!saveDialog->property("visible").toBool());

    // A file that cannot be written: the reason, and no file.
    const QString unwritable = m_files->path() + "/missing/claims.csv";
    const QString failure = state->exportTo(groups, QUrl::fromLocalFile(unwritable));
    QVERIFY2(failure.startsWith("Could not save the CSV file: cannot write " + unwritable + ": "),
             qPrintable(failure));
    QVERIFY(!QFile::exists(unwritable));

    // The first staff member with a login holds everything; the last one
    // will take two entries.
    std::vector<EnrollmentPtr> graders;
    for (const EnrollmentPtr& member : course().staff())
        if (member->user && member->user->hasLoginId)
            graders.push_back(member);
    QVERIFY(graders.size() >= 2);
    const EnrollmentPtr holder = graders.front();
    const EnrollmentPtr taker = graders.back();
    std::vector<ConfigSync::Claim> all;
    for (const auto& [id, claim] : held(groups))
        all.push_back({id, holder->userId});
    if (groups)
        m_app->notifier().sync().setGroupClaims(courseId.toStdString(), all);
    else
        m_app->notifier().sync().setStudentClaims(courseId.toStdString(), all);
    settle();

    const QString path = m_files->path() + "/claims.csv";
    const std::size_t entries = all.size();
    QCOMPARE(state->exportTo(groups, QUrl::fromLocalFile(path)),
             QString("Saved %1 %2 to %3").arg(entries).arg(noun, path));
    const QByteArray exported = readFile(path);
    QVERIFY(exported.startsWith(bom));

    // Read back unchanged: every row is its own entry again, students who
    // share a login included, and there is nothing to import.
    state->readImport(groups, QUrl::fromLocalFile(path));
    QObject* dialog = m_app->find("csvImportDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(text("csvImportSummary"),
             QString("Importing sets 0 claims, releases 0 and leaves %1 unchanged.").arg(entries));
    QCOMPARE(m_app->item("csvImportProblems")->property("model").toStringList(), QStringList());
    QVERIFY(m_app->click("csvImportCancelButton"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QList<QByteArray> lines = exported.mid(bom.size()).split('\n');
    QCOMPARE(lines.takeLast(), QByteArray()); // the last row ends the file
    QCOMPARE(lines.size(), qsizetype(entries) + 1);
    for (QByteArray& line : lines) {
        QVERIFY(line.endsWith('\r'));
        line.chop(1);
    }
    const qsizetype columns = groups ? 3 : 6;
    QCOMPARE(lines[0], groups ? QByteArray("Name,Grader name,Grader login")
                              : QByteArray("Name,Login,SIS ID,Section,Grader name,Grader login"));

    // The entry a row names when its login (a group: its name) is unique in
    // the course; empty otherwise.
    const auto entryOf = [&](const QList<QByteArray>& fields) {
        std::vector<std::string> found;
        if (groups) {
            for (const GroupPtr& group : course().groups())
                if (group->name == fields[0].toStdString())
                    found.push_back(group->id);
        } else if (!fields[1].isEmpty()) {
            for (const EnrollmentPtr& student : course().students())
                if (student->user && student->user->hasLoginId &&
                    student->user->loginId == fields[1].toStdString())
                    found.push_back(student->userId);
        }
        return found.size() == 1 ? found.front() : std::string();
    };
    const QByteArray holderLogin = QByteArray::fromStdString(holder->user->loginId);
    std::vector<std::string> moved;
    std::string released;
    std::string ghost;
    int ghostLine = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QList<QByteArray> fields = lines[i].split(',');
        QCOMPARE(fields.size(), columns); // the seed's names need no quoting
        QCOMPARE(fields[columns - 1], holderLogin);
        const std::string entry = entryOf(fields);
        if (entry.empty() || !ghost.empty())
            continue;
        if (moved.size() < 2) {
            moved.push_back(entry);
            fields[columns - 2] = QByteArray::fromStdString(taker->user->name);
            fields[columns - 1] = QByteArray::fromStdString(taker->user->loginId);
        } else if (released.empty()) {
            released = entry;
            fields[columns - 2] = fields[columns - 1] = QByteArray();
        } else {
            ghost = entry;
            ghostLine = int(i) + 1;
            fields[columns - 2] = "Ghost Grader";
            fields[columns - 1] = "ghost@staff";
        }
        lines[i] = fields.join(',');
    }
    QVERIFY(!ghost.empty());
    lines << (groups ? QByteArray("No Such Team,,") : QByteArray("Nobody Known,nobody.known,,,,"));
    const int unknownLine = int(lines.size());
    QVERIFY(writeFile(path, bom + lines.join("\r\n") + "\r\n"));

    // Read back: the confirmation, and nothing changed yet.
    const Claims before = held(groups);
    state->readImport(groups, QUrl::fromLocalFile(path));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), "Import " + noun + " from claims.csv?");
    QCOMPARE(
        text("csvImportSummary"),
        QString("Importing sets 2 claims, releases 1 and leaves %1 unchanged.").arg(entries - 3));
    const QStringList problems =
        m_app->shownItem("csvImportProblems")->property("model").toStringList();
    QVERIFY2(problems.contains(
                 QString("Line %1: No staff member has login \"ghost@staff\".").arg(ghostLine)),
             qPrintable(problems.join(u'\n')));
    QVERIFY2(problems.contains(
                 groups
                     ? QString("Line %1: No group is named \"No Such Team\".").arg(unknownLine)
                     : QString("Line %1: No student has login \"nobody.known\".").arg(unknownLine)),
             qPrintable(problems.join(u'\n')));
    QCOMPARE(text("csvImportProblemsHeading"),
             QString("These %1 rows are skipped:").arg(problems.size()));
    QVERIFY(m_app->shownItem("csvImportApplyButton")->isEnabled());
    QTest::qWait(300);
    QCOMPARE(writes(), 0);
    QVERIFY(held(groups) == before);

    // Confirmed: one change, one upload with exactly these claims.
    QVERIFY(m_app->click("csvImportApplyButton"));
    QObject* snackBar = m_app->find("snackBar");
    QTRY_VERIFY(snackBar->property("opened").toBool());
    QCOMPARE(snackBar->property("text").toString(),
             QString("Imported claims.csv: 2 claims set, 1 released"));
    Claims expected = before;
    for (const std::string& id : moved)
        expected[id] = taker->userId;
    expected[released].reset();
    QVERIFY(held(groups) == expected);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    QCOMPARE(uploads(), 1);
    const Json file = uploaded();
    for (const auto& [id, claim] : expected) {
        const Json uploadedClaim = file[section][id]["graderId"];
        QCOMPARE(uploadedClaim.is_null() ? std::optional<std::string>()
                                         : uploadedClaim.get<std::string>(),
                 claim);
    }

    // Undo: the claims as they were, on Canvas too.
    QVERIFY(m_app->click("snackBarAction"));
    QVERIFY(held(groups) == before);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    QCOMPARE(uploads(), 2);
    for (const std::string& id : {moved[0], moved[1], released})
        QCOMPARE(uploaded()[section][id]["graderId"], holder->userId);
}

void TestCsvScreens::malformedFileChangesNothing_data() {
    QTest::addColumn<bool>("groups");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");

    QTest::newRow("students, a quote inside a field")
        << false
        << bom + "Name,Login,SIS ID,Grader name,Grader login\r\n"
                 "Someone,some,,,\r\n"
                 "Ann \"A\" Archer,ann,,,\r\n"
        << 3;
    QTest::newRow("groups, too few columns after a quoted line break")
        << true
        << QByteArray("Name,Grader name,Grader login\r\n"
                      "\"Team\r\n01\",,\r\n"
                      "Team 02 Basalt,Pedro Silva\r\n")
        << 4;
    QTest::newRow("a students file read as groups")
        << true << bom + "Name,Login,SIS ID,Grader name,Grader login\r\n"
        << 1;
}

// A file that cannot be read: the dialog says why and on which line, offers
// no import, and nothing changes here or on Canvas.
void TestCsvScreens::malformedFileChangesNothing() {
    QFETCH(bool, groups);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    openCourse();
    const Claims before = held(groups);
    const QString path = m_files->path() + "/bad.csv";
    QVERIFY(writeFile(path, file));

    exchange()->readImport(groups, QUrl::fromLocalFile(path));
    QObject* dialog = m_app->find("csvImportDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(),
             groups ? QString("Cannot import groups") : QString("Cannot import students"));
    const QString error = text("csvImportError");
    QVERIFY2(error.startsWith(QString("bad.csv, line %1: ").arg(line)), qPrintable(error));
    QVERIFY2(error.endsWith(". Nothing was changed."), qPrintable(error));
    QVERIFY(!isShown(m_app->item("csvImportApplyButton")));
    QVERIFY(!isShown(m_app->item("csvImportSummary")));
    QCOMPARE(exchange()->changes(), 0);
    exchange()->applyImport();

    QVERIFY(m_app->click("csvImportCancelButton"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QTest::qWait(300);
    QCOMPARE(writes(), 0);
    QVERIFY(held(groups) == before);
    QVERIFY(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()));
}

void TestCsvScreens::saveDialogSaysSaveWithWholeName_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("640 x 480") << QSize(640, 480);
    QTest::newRow("1600 x 1200") << QSize(1600, 1200);
}

// The export's dialog (Qt's own where the desktop offers none) saves, and
// shows the proposed name whole in its field.
void TestCsvScreens::saveDialogSaysSaveWithWholeName() {
    QFETCH(QSize, window);
    openSeededCourse(window);
    QVERIFY(m_app->click("courseMenuButton"));
    QTRY_VERIFY(m_app->find("courseMenu")->property("opened").toBool());
    QVERIFY(m_app->click("exportStudentsItem"));
    QObject* dialog = m_app->find("csvExportDialog");
    QTRY_VERIFY(dialog->property("visible").toBool());

    velmora::test::FileDialogFace face;
    QTRY_VERIFY((face = velmora::test::shownFileDialog(m_app->window())).nameField);
    QTRY_VERIFY((face = velmora::test::shownFileDialog(m_app->window())).buttons.size() == 2);
    QVERIFY2(face.buttons.contains("Save") && face.buttons.contains("Cancel"),
             qPrintable(face.buttons.join(", ")));
    QQuickItem* field = face.nameField;
    QCOMPARE(field->property("text").toString(), exchange()->defaultExportFile(false).fileName());
    const qreal room = field->width() - field->property("leftPadding").toReal() -
                       field->property("rightPadding").toReal();
    QVERIFY2(field->property("contentWidth").toReal() <= room,
             qPrintable(QStringLiteral("%1 of %2 px")
                            .arg(field->property("contentWidth").toReal())
                            .arg(room)));
    QMetaObject::invokeMethod(dialog, "reject");
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

QTEST_MAIN(TestCsvScreens)
#include "tst_csv_screens.moc"

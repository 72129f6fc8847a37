#include "canvas/log_redactor.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QThread>
#include <QtTest>
#include <atomic>

using velmora::LogRedactor;

namespace {

Q_LOGGING_CATEGORY(lcTest, "velmora.test")

// '~' is left alone by QUrl but encoded by older encoders; '/', '+' and '='
// are encoded by most.
const QString token = QStringLiteral("7~Xy9/Q+r=tK3wZ");

QMutex capturedMutex;
QStringList captured;

void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&capturedMutex);
    captured.append(message);
}

QString lastCaptured() {
    QMutexLocker lock(&capturedMutex);
    return captured.value(captured.size() - 1);
}

} // namespace

class TestLogRedactor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void secretRedacted_data();
    void secretRedacted();
    void secretLengths_data();
    void secretLengths();
    void clearSecretStopsRedaction();
    void redactedOnOtherThreads();
    void redactedUrl_data();
    void redactedUrl();
};

void TestLogRedactor::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.test.debug=true"));
    qInstallMessageHandler(capture);
    LogRedactor::install();
    // A second install must not chain the redactor to itself.
    LogRedactor::install();
}

void TestLogRedactor::init() {
    LogRedactor::clearSecret();
    QMutexLocker lock(&capturedMutex);
    captured.clear();
}

void TestLogRedactor::secretRedacted_data() {
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QtMsgType>("type");
    // "{m}" stands for the mark.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(token));
    QTest::newRow("alone, debug") << token << QtDebugMsg << token << "{m}";
    QTest::newRow("header, info") << token << QtInfoMsg << "Authorization: Bearer " + token
                                  << "Authorization: Bearer {m}";
    QTest::newRow("in a url, warning")
        << token << QtWarningMsg
        << "GET https://canvas.test/api/v1/x?access_token=" + token + "&a=1"
        << "GET https://canvas.test/api/v1/x?access_token={m}&a=1";
    QTest::newRow("percent-encoded") << token << QtDebugMsg << "token=" + encoded << "token={m}";
    QTest::newRow("partly encoded, lower-case hex")
        << token << QtWarningMsg << "token=7~Xy9%2fQ+r%3DtK3wZ;"
        << "token={m};";
    QTest::newRow("tilde encoded too") << token << QtDebugMsg << "token=7%7EXy9/Q+r=tK3wZ"
                                       << "token={m}";
    QTest::newRow("twice in a line")
        << token << QtInfoMsg << token + token + " and " + token << "{m}{m} and {m}";
    QTest::newRow("stored with blanks") << "  " + token + "\n"
                                        << QtWarningMsg << "x" + token + "x"
                                        << "x{m}x";
    QTest::newRow("other text kept") << token << QtDebugMsg << "7~Xy9/Q+r=tK3w Z and %2F"
                                     << "7~Xy9/Q+r=tK3w Z and %2F";
    QTest::newRow("not case-folded") << token << QtDebugMsg << token.toUpper() << token.toUpper();
}

void TestLogRedactor::secretRedacted() {
    QFETCH(QString, secret);
    QFETCH(QtMsgType, type);
    QFETCH(QString, line);
    QFETCH(QString, expected);

    LogRedactor::setSecret(secret);
    switch (type) {
    case QtDebugMsg:
        qCDebug(lcTest).noquote() << line;
        break;
    case QtInfoMsg:
        qCInfo(lcTest).noquote() << line;
        break;
    default:
        qCWarning(lcTest).noquote() << line;
        break;
    }
    QCOMPARE(lastCaptured(), expected.replace("{m}", LogRedactor::secretMark));
}

void TestLogRedactor::secretLengths_data() {
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("redacted");

    QTest::newRow("empty") << "" << false;
    QTest::newRow("3 characters") << "abc" << false;
    QTest::newRow("3 once trimmed") << "  abc \t" << false;
    QTest::newRow("4 characters") << "abcd" << true;
}

void TestLogRedactor::secretLengths() {
    QFETCH(QString, secret);
    QFETCH(bool, redacted);

    LogRedactor::setSecret(token);
    LogRedactor::setSecret(secret);
    const QString line = "abcd abc " + token;
    qDebug().noquote() << line;
    // The new secret replaces the token, even when it is too short to redact.
    const QString mark = LogRedactor::secretMark;
    QCOMPARE(lastCaptured(), redacted ? mark + " abc " + token : line);
}

void TestLogRedactor::clearSecretStopsRedaction() {
    LogRedactor::setSecret(token);
    qWarning().noquote() << token;
    QCOMPARE(lastCaptured(), LogRedactor::secretMark);
    LogRedactor::clearSecret();
    qWarning().noquote() << token;
    QCOMPARE(lastCaptured(), token);
}

// Qt's network thread logs too; the secret is set from the main thread
// meanwhile.
void TestLogRedactor::redactedOnOtherThreads() {
    LogRedactor::setSecret(token);
    std::atomic_bool done = false;
    QThread* const worker = QThread::create([&done] {
        for (int i = 0; i < 500; ++i)
            qDebug().noquote() << "GET ?token=" + token;
        done = true;
    });
    worker->start();
    while (!done)
        LogRedactor::setSecret(token);
    QVERIFY(worker->wait(10000));
    delete worker;

    QMutexLocker lock(&capturedMutex);
    QCOMPARE(captured.size(), 500);
    for (const QString& message : std::as_const(captured))
        QCOMPARE(message, "GET ?token=" + QString(LogRedactor::secretMark));
}

void TestLogRedactor::redactedUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");

    QTest::newRow("no query") << "https://canvas.test/api/v1/courses"
                              << "https://canvas.test/api/v1/courses";
    QTest::newRow("empty query") << "https://canvas.test/api/v1/courses?"
                                 << "https://canvas.test/api/v1/courses?";
    QTest::newRow("canvas file download")
        << "https://canvas.test/files/12/download?download_frd=1&verifier=AbC123"
        << "https://canvas.test/files/12/download?download_frd=1&verifier=[redacted]";
    QTest::newRow("signed storage address")
        << "https://files.test/f/a.pdf?X-Amz-Credential=AKIA%2F2024&X-Amz-Date=2024&"
           "x-amz-signature=ff00&X-Amz-Security-Token=zz"
        << "https://files.test/f/a.pdf?X-Amz-Credential=[redacted]&X-Amz-Date=2024&"
           "x-amz-signature=[redacted]&X-Amz-Security-Token=[redacted]";
    QTest::newRow("cdn signed address")
        << "https://cdn.test/a?Policy=eyJ9&Signature=s1~x&Key-Pair-Id=K2"
        << "https://cdn.test/a?Policy=[redacted]&Signature=[redacted]&Key-Pair-Id=[redacted]";
    QTest::newRow("mixed case and repeated")
        << "https://canvas.test/x?SIGNATURE=a&Signature=b&Access_Token=c&sf_verifier=d"
        << "https://canvas.test/x?SIGNATURE=[redacted]&Signature=[redacted]&"
           "Access_Token=[redacted]&sf_verifier=[redacted]";
    QTest::newRow("encoded ampersand in a value")
        << "https://canvas.test/x?verifier=a%26page%3D2&page=3"
        << "https://canvas.test/x?verifier=[redacted]&page=3";
    QTest::newRow("name encoded") << "https://canvas.test/x?sig%6Eature=a"
                                  << "https://canvas.test/x?signature=[redacted]";
    QTest::newRow("similar names and values kept")
        << "https://canvas.test/x?designature=a&verifiers=b&page=verifier&verifier&q=signature=c"
        << "https://canvas.test/x?designature=a&verifiers=b&page=verifier&verifier&q=signature=c";
    QTest::newRow("fragment") << "https://canvas.test/cb#access_token=abc&state=s"
                              << "https://canvas.test/cb#access_token=[redacted]&state=s";
    QTest::newRow("user info dropped") << "https://me:pw@canvas.test/x?page=2"
                                       << "https://canvas.test/x?page=2";
    QTest::newRow("relative") << "files/1?verifier=v"
                              << "files/1?verifier=[redacted]";
    // Path segments that are keys by themselves.
    QTest::newRow("storage path with the file's verifier")
        << "https://files.test/files_api/files/12/c12Sandbox0000000000000000000000/"
           "velmora_config.json?expires=1&signature=ab"
        << "https://files.test/files_api/files/12/[redacted]/velmora_config.json?expires=1&"
           "signature=[redacted]";
    QTest::newRow("upload ticket")
        << "https://files.test/files_api/upload/Q2hhbmdlZCBpbiB0aGUgbW9ybmluZy4K9x"
        << "https://files.test/files_api/upload/[redacted]";
    QTest::newRow("uuid with hyphens")
        << "https://files.test/f/123e4567-e89b-12d3-a456-426614174000/a.pdf"
        << "https://files.test/f/[redacted]/a.pdf";
    QTest::newRow("signed token in the path")
        << "https://inst-fs.test/files/eyJhbGciOiJIUzUxMiJ9.eyJ1c2VyIjoxfQ.c2ln/a.pdf"
        << "https://inst-fs.test/files/[redacted]/a.pdf";
    QTest::newRow("upload confirmation")
        << "https://canvas.test/api/v1/files/12/create_success?uuid=c12Sandbox00000"
        << "https://canvas.test/api/v1/files/12/create_success?uuid=[redacted]";
    QTest::newRow("ids, words and names kept")
        << "https://canvas.test/api/v1/courses/31207/assignment_groups/"
           "12345678901234567890123/velmora_config_2024_backup.json/"
           "sis_course_id:AB123456789012345678"
        << "https://canvas.test/api/v1/courses/31207/assignment_groups/"
           "12345678901234567890123/velmora_config_2024_backup.json/"
           "sis_course_id:AB123456789012345678";
}

void TestLogRedactor::redactedUrl() {
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QCOMPARE(LogRedactor::redactedUrl(QUrl(url)), shown);
}

QTEST_GUILESS_MAIN(TestLogRedactor)
#include "tst_log_redactor.moc"

/*
 * Checks how MultipartForm::quoted() turns a text into a double-quoted form value, with one table
 * row per kind of character.
 */
#include "canvas/multipart_form.h"

#include <QtTest>

using namespace velmora;

class TestMultipartForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quoted_data();
    void quoted();
};

void TestMultipartForm::quoted_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("quoted");

    QTest::newRow("plain") << "velmora_config.json" << QByteArray(R"("velmora_config.json")");
    // The escape \xa9 ends at the dot, which is no hex digit; a digit or a letter a to f there
    // would be read into it.
    QTest::newRow("non-ASCII as UTF-8") << "é.json" << QByteArray("\"\xc3\xa9.json\"");
    QTest::newRow("quote") << R"(a"b)" << QByteArray(R"("a%22b")");
    QTest::newRow("line break cannot start a header")
        << "a\r\nContent-Type: text/html" << QByteArray(R"("a%0D%0AContent-Type: text/html")");
    QTest::newRow("semicolon and backslash stay") << R"(a; b\c)" << QByteArray(R"("a; b\c")");
}

void TestMultipartForm::quoted() {
    QFETCH(QString, text);
    QFETCH(QByteArray, quoted);
    QCOMPARE(MultipartForm::quoted(text), quoted);
}

QTEST_GUILESS_MAIN(TestMultipartForm)
#include "tst_multipart_form.moc"

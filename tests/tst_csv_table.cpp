/*
 * Tests CsvTable as a writer and a reader that must agree: the bytes appendRow() adds are compared
 * exactly, and read() must give the same cell back. rows() gets raw text to show how it splits
 * rows and numbers lines, without a view on columns. read() is tested for what it adds to that:
 * checking and removing the header, dropping blank rows, taking off the formula mark and refusing
 * rows of the wrong width. Malformed text must end in a FileError, of which both the line and the
 * message are compared.
 */
#include "support/csv_table.h"

#include <QtTest>
#include <array>

using namespace velmora;

namespace {

// The three bytes of the UTF-8 byte order mark. start() has to write them before the header, and
// both rows() and read() have to pass over them.
const QByteArray kBom = "\xEF\xBB\xBF";

// The view borrows the bytes, so the QByteArray must outlive its use. That is why the tests pass
// named variables that live to the end of the function.
std::string_view text(const QByteArray& bytes) {
    return {bytes.constData(), std::size_t(bytes.size())};
}

// Rows as "LINE:a|b|c", one string per row.
QStringList shown(const std::vector<CsvTable::Row>& rows) {
    QStringList out;
    for (const CsvTable::Row& row : rows) {
        QStringList fields;
        for (const std::string& field : row.fields)
            fields << QString::fromStdString(field);
        // Fields are joined by a bar that the test data does not use inside a cell; a cell holding
        // one would look like two fields here.
        out << QString::number(row.line) + ":" + fields.join('|');
    }
    return out;
}

constexpr std::array<std::string_view, 2> kColumns = {"Name", "Grader"};

} // namespace

class TestCsvTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cellReadsBackAsWritten_data();
    void cellReadsBackAsWritten();
    void rowsKnowTheirLines_data();
    void rowsKnowTheirLines();
    void headerAndBlankRows();
    void malformedTextNamesItsLine_data();
    void malformedTextNamesItsLine();
};

void TestCsvTable::cellReadsBackAsWritten_data() {
    QTest::addColumn<QByteArray>("cell");
    // The row as written, after the first cell "x".
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("plain") << QByteArray("Ann") << QByteArray("x,Ann\r\n");
    QTest::newRow("empty") << QByteArray() << QByteArray("x,\r\n");
    QTest::newRow("comma") << QByteArray("Doe, JJ") << QByteArray("x,\"Doe, JJ\"\r\n");
    // The four characters become eight: both quotes are doubled, which makes six, and an outer
    // pair encloses the cell.
    QTest::newRow("quotes") << QByteArray("\"JJ\"") << QByteArray("x,\"\"\"JJ\"\"\"\r\n");
    QTest::newRow("line break") << QByteArray("a\r\nb") << QByteArray("x,\"a\r\nb\"\r\n");
    QTest::newRow("spaces kept") << QByteArray(" a ") << QByteArray("x, a \r\n");
    QTest::newRow("beyond ASCII") << QByteArray("Zoë") << QByteArray("x,Zoë\r\n");
    // A cell starting with one of these gets an apostrophe in front, so =1+2 is written as '=1+2.
    // The row is named by the character's number, 61 for the equals sign, because a tab would not
    // show in a name.
    for (const char sign : {'=', '+', '-', '@', '\t'})
        QTest::newRow(qPrintable(QString("formula sign %1").arg(int(sign))))
            << QByteArray(1, sign) + "1+2"
            << "x,'" + QByteArray(1, sign) + "1+2\r\n";
    // The mark goes inside the quotes: the cell is marked first, and the carriage return still
    // forces quoting.
    QTest::newRow("carriage return first") << QByteArray("\rA") << QByteArray("x,\"'\rA\"\r\n");
    QTest::newRow("formula sign and comma")
        << QByteArray("=SUM(A1,B1)") << QByteArray("x,\"'=SUM(A1,B1)\"\r\n");
    QTest::newRow("apostrophe of the text") << QByteArray("'t Hart") << QByteArray("x,'t Hart\r\n");
    // The text's own apostrophe stands before a sign and would be taken for the mark on reading. A
    // second one is written, and reading takes just one off.
    QTest::newRow("apostrophe before a sign") << QByteArray("'=1") << QByteArray("x,''=1\r\n");
    QTest::newRow("two apostrophes") << QByteArray("''") << QByteArray("x,'''\r\n");
    QTest::newRow("apostrophe alone") << QByteArray("'") << QByteArray("x,'\r\n");
}

void TestCsvTable::cellReadsBackAsWritten() {
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, written);

    // The header is compared first because its length is then used to cut off the row that was
    // added.
    std::string out = CsvTable::start(kColumns);
    const std::string header = kBom.toStdString() + "Name,Grader\r\n";
    QCOMPARE(QByteArray::fromStdString(out), QByteArray::fromStdString(header));
    const std::array<std::string_view, 2> fields = {"x", text(cell)};
    CsvTable::appendRow(out, fields);
    QCOMPARE(QByteArray::fromStdString(out.substr(header.size())), written);

    const std::vector<CsvTable::Row> rows = CsvTable::read(out, kColumns);
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows.front().line, 2);
    QCOMPARE(QByteArray::fromStdString(rows.front().fields.at(1)), cell);
}

void TestCsvTable::rowsKnowTheirLines_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("LF") << QByteArray("a,b\nc,d\n") << QStringList{"1:a|b", "2:c|d"};
    QTest::newRow("CRLF, no end of line last")
        << QByteArray("a,b\r\nc,d") << QStringList{"1:a|b", "2:c|d"};
    QTest::newRow("lone CR") << QByteArray("a,b\rc,d\r") << QStringList{"1:a|b", "2:c|d"};
    QTest::newRow("byte order mark passed over") << kBom + "a,b\r\n" << QStringList{"1:a|b"};
    QTest::newRow("empty lines skipped, still counted")
        << QByteArray("\r\na,b\r\n\r\n\nc,d\r\n") << QStringList{"2:a|b", "5:c|d"};
    QTest::newRow("a quoted line break: the row starts where it starts")
        << QByteArray("\"a\nb\",c\nd,e\n") << QStringList{"1:a\nb|c", "3:d|e"};
    QTest::newRow("rows of different widths as written")
        << QByteArray("a\nb,c,d\n") << QStringList{"1:a", "2:b|c|d"};
    QTest::newRow("nothing") << QByteArray() << QStringList{};
}

void TestCsvTable::rowsKnowTheirLines() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);
    QCOMPARE(shown(CsvTable::rows(text(file))), rows);
}

void TestCsvTable::headerAndBlankRows() {
    // The header in any case and with spaces around; rows of blank cells
    // (as spreadsheets leave them) dropped, a formula mark taken off.
    const QByteArray file = kBom + " name ,GRADER\r\nAnn,'=Tom\r\n,\r\n \t, \r\nBo,\r\n";
    QCOMPARE(shown(CsvTable::read(text(file), kColumns)), (QStringList{"2:Ann|=Tom", "5:Bo|"}));
    QCOMPARE(QByteArray::fromStdString(std::string(CsvTable::trimmed(" \t a b \t"))),
             QByteArray("a b"));
    QCOMPARE(CsvTable::trimmed(" \t ").size(), std::size_t(0));
}

void TestCsvTable::malformedTextNamesItsLine_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("problem");

    const QByteArray header = "Name,Grader\r\n";
    QTest::newRow("stray quote") << header + "\r\nA\"nn,Tom\r\n" << 3 << "a quote inside";
    QTest::newRow("text after a closing quote") << header + "\"Ann\"x,Tom\r\n"
                                                << 2 << "text after a closing quote";
    QTest::newRow("quote never closed: the line it opens on") << header + "Ann,\"Tom\r\nmore\r\n"
                                                              << 2 << "never closed";
    QTest::newRow("not UTF-8") << header + "Ann,Tom\r\nZo\xEB,x\r\n" << 3 << "not UTF-8";
    // The row is also one column short, so the encoding has to be judged before the columns are
    // counted.
    QTest::newRow("cut UTF-8 sequence") << header + "Zo\xC3" << 2 << "not UTF-8";
    QTest::newRow("too few columns") << header + "Ann\r\n" << 2 << "expected 2 columns, found 1";
    QTest::newRow("too many columns") << header + "Ann,Tom,x\r\n"
                                      << 2 << "expected 2 columns, found 3";
    QTest::newRow("another header")
        << QByteArray("\r\nName,Login\r\n") << 2 << "expected the header row: Name, Grader";
    QTest::newRow("empty") << QByteArray() << 1 << "the file is empty";
    QTest::newRow("only a byte order mark") << kBom << 1 << "the file is empty";
}

void TestCsvTable::malformedTextNamesItsLine() {
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QString, problem);
    try {
        CsvTable::read(text(file), kColumns);
        QFAIL("the text was read");
    } catch (const CsvTable::FileError& error) {
        QCOMPARE(error.line(), line);
        const QString what = QString::fromUtf8(error.what());
        QVERIFY2(what.startsWith(QString("line %1: ").arg(line)) && what.contains(problem),
                 qPrintable(what));
    }
}

QTEST_GUILESS_MAIN(TestCsvTable)
#include "tst_csv_table.moc"

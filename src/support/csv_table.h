#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A table of text cells as a spreadsheet reads and writes it: CSV as in
// RFC 4180, UTF-8 with a byte order mark (without it spreadsheet programs
// take the text for the local code page), rows ended by CRLF. A cell a
// spreadsheet would run as a formula (it starts with =, +, -, @, a tab or a
// carriage return) is written after an apostrophe, which reading takes off
// again: what is read back is what was written. The table knows nothing of
// what its columns mean.
class CsvTable {
public:
    // A text that is not a CSV table of the expected shape: a quote never
    // closed, a stray quote, a row with the wrong number of columns, text
    // that is not UTF-8, or a first row that is not the header.
    class FileError : public std::runtime_error {
    public:
        FileError(int line, const std::string& problem);
        int line() const { return m_line; }

    private:
        int m_line;
    };

    struct Row {
        int line = 0; // where the row starts in the text, from 1
        std::vector<std::string> fields;
    };

    // The byte order mark and the header row, to append rows to.
    static std::string start(std::span<const std::string_view> columns);
    // Appends one row, quoting the fields that need it and marking those a
    // spreadsheet would take for formulas.
    static void appendRow(std::string& out, std::span<const std::string_view> fields);

    // Every row of the text as written, checked to be RFC 4180 (strict: a
    // quote only opens or closes a field, spaces belong to the field). A
    // line ends at LF, CRLF or a lone CR; empty lines between rows are
    // skipped. A leading byte order mark is passed over. Throws FileError.
    static std::vector<Row> rows(std::string_view text);
    // The rows after a header that names `columns` (in any case, spaces
    // around them aside), each with as many fields as there are columns and
    // without the apostrophes that protect formula signs; rows left blank (as
    // spreadsheets write them) are dropped. The header may also name any of
    // `ignored`, each once and anywhere: those columns' cells are left out.
    // Throws FileError.
    static std::vector<Row> read(std::string_view text, std::span<const std::string_view> columns,
                                 std::span<const std::string_view> ignored = {});

    // The cell's text without the spaces and tabs around it.
    static std::string_view trimmed(std::string_view text);
};

} // namespace velmora

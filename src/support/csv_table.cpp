#include "support/csv_table.h"

#include <algorithm>
#include <cstdint>
#include <csv.h>
#include <new>

namespace velmora {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// ---- Formula signs

// A spreadsheet takes a cell that starts with one of these for a formula
// and runs it, so such a cell is written after an apostrophe (the OWASP
// rule for CSV files). Spreadsheets show the apostrophe; reading takes it
// off again.
constexpr std::string_view kFormulaSigns = "=+-@\t\r";

bool startsWithSign(std::string_view field) {
    return !field.empty() && kFormulaSigns.find(field.front()) != std::string_view::npos;
}

// The cell's text without the apostrophe that protects a formula sign (or
// an apostrophe of the text itself). Any other apostrophe is the text's own,
// as in "'t Hart".
std::string_view unprotected(std::string_view field) {
    if (field.size() < 2 || field.front() != '\'')
        return field;
    const std::string_view rest = field.substr(1);
    return startsWithSign(rest) || rest.front() == '\'' ? rest : field;
}

// ---- Writing

void appendField(std::string& out, std::string_view field) {
    // Marked whenever reading would otherwise change the text: reading takes
    // the mark off, so the text comes back as it was.
    const bool mark = startsWithSign(field) || unprotected(field) != field;
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        if (mark)
            out += '\'';
        out += field;
        return;
    }
    out += '"';
    if (mark)
        out += '\'';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// ---- Reading

// Collects libcsv's fields and rows, each row with the line it starts on.
// Nothing may be thrown through libcsv's C frames: a failed allocation is
// kept and rethrown once the parser has returned.
struct TableBuilder {
    std::vector<CsvTable::Row> rows;
    std::vector<std::string> fields;
    int rowStart = 0; // 0 between rows
    bool outOfMemory = false;

    static void onField(void* data, std::size_t size, void* self) {
        auto* builder = static_cast<TableBuilder*>(self);
        try {
            builder->fields.emplace_back(data ? static_cast<const char*>(data) : "",
                                         data ? size : 0);
        } catch (const std::bad_alloc&) {
            builder->outOfMemory = true;
        }
    }
    static void onRowEnd(int, void* self) {
        auto* builder = static_cast<TableBuilder*>(self);
        try {
            builder->rows.push_back({builder->rowStart, std::move(builder->fields)});
        } catch (const std::bad_alloc&) {
            builder->outOfMemory = true;
        }
        builder->fields.clear();
        builder->rowStart = 0;
    }
    void checkMemory() const {
        if (outOfMemory)
            throw std::bad_alloc();
    }
};

bool isUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int length;
        std::uint32_t point;
        std::uint32_t least;
        if ((*p & 0xE0) == 0xC0) {
            length = 2, point = *p & 0x1F, least = 0x80;
        } else if ((*p & 0xF0) == 0xE0) {
            length = 3, point = *p & 0x0F, least = 0x800;
        } else if ((*p & 0xF8) == 0xF0) {
            length = 4, point = *p & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            point = point << 6 | (p[k] & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and points beyond Unicode are not UTF-8.
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        p += length;
    }
    return true;
}

bool sameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

} // namespace

CsvTable::FileError::FileError(int line, const std::string& problem)
    : std::runtime_error("line " + std::to_string(line) + ": " + problem)
    , m_line(line) {}

std::string CsvTable::start(std::span<const std::string_view> columns) {
    std::string out(kBom);
    appendRow(out, columns);
    return out;
}

void CsvTable::appendRow(std::string& out, std::span<const std::string_view> fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        appendField(out, fields[i]);
    }
    out += "\r\n";
}

// The text goes to libcsv a line at a time, which is how each row learns the
// line it starts on: libcsv itself keeps no count.
std::vector<CsvTable::Row> CsvTable::rows(std::string_view text) {
    if (text.starts_with(kBom))
        text.remove_prefix(kBom.size());

    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
        throw std::bad_alloc();
    struct Release {
        csv_parser* parser;
        ~Release() { csv_free(parser); }
    } release{&parser};
    csv_set_space_func(&parser, [](unsigned char) { return 0; });

    TableBuilder builder;
    int line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            end += 2;
        else
            end += 1;
        const std::string_view chunk = text.substr(pos, end - pos);
        pos = end;
        ++line;
        // CR and LF never occur inside a UTF-8 sequence, so no character is cut.
        if (!isUtf8(chunk))
            throw FileError(line, "the text is not UTF-8");
        if (builder.rowStart == 0 && chunk.find_first_not_of("\r\n") != std::string_view::npos)
            builder.rowStart = line;
        const std::size_t parsed =
            csv_parse(&parser, chunk.data(), chunk.size(), TableBuilder::onField,
                      TableBuilder::onRowEnd, &builder);
        builder.checkMemory();
        if (parsed != chunk.size()) {
            if (csv_error(&parser) == CSV_ENOMEM)
                throw std::bad_alloc();
            throw FileError(
                line, "a quote inside a field that is not quoted, or text after a closing quote");
        }
    }
    const int finished = csv_fini(&parser, TableBuilder::onField, TableBuilder::onRowEnd, &builder);
    builder.checkMemory();
    if (finished != 0)
        throw FileError(builder.rowStart, "a quoted field is never closed");
    return std::move(builder.rows);
}

std::string_view CsvTable::trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<CsvTable::Row> CsvTable::read(std::string_view text,
                                          std::span<const std::string_view> columns,
                                          std::span<const std::string_view> ignored) {
    std::vector<Row> all = rows(text);
    std::string header;
    for (const std::string_view column : columns)
        header += (header.empty() ? "" : ", ") + std::string(column);
    if (all.empty())
        throw FileError(1, "the file is empty; expected the header row: " + header);

    // The header's cells that name an ignored column, each once, wherever
    // they stand; the others name `columns` in order.
    const Row& head = all.front();
    std::vector<bool> dropped(head.fields.size(), false);
    std::vector<bool> seen(ignored.size(), false);
    std::size_t width = columns.size();
    for (std::size_t i = 0; i < head.fields.size(); ++i)
        for (std::size_t j = 0; j < ignored.size(); ++j)
            if (!seen[j] && sameLetters(trimmed(head.fields[i]), ignored[j])) {
                seen[j] = dropped[i] = true;
                ++width;
                break;
            }
    const auto checkWidth = [&](const Row& row) {
        if (row.fields.size() != width)
            throw FileError(row.line, "expected " + std::to_string(width) + " columns, found " +
                                          std::to_string(row.fields.size()));
    };
    checkWidth(head);
    for (std::size_t i = 0, column = 0; i < head.fields.size(); ++i)
        if (!dropped[i] && !sameLetters(trimmed(head.fields[i]), columns[column++]))
            throw FileError(head.line, "expected the header row: " + header);

    std::vector<Row> body;
    body.reserve(all.size() - 1);
    for (std::size_t r = 1; r < all.size(); ++r) {
        Row& row = all[r];
        if (std::all_of(row.fields.begin(), row.fields.end(),
                        [](const std::string& field) { return trimmed(field).empty(); }))
            continue;
        checkWidth(row);
        for (std::size_t i = row.fields.size(); i-- > 0;)
            if (dropped[i])
                row.fields.erase(row.fields.begin() + std::ptrdiff_t(i));
        for (std::string& field : row.fields)
            if (const std::string_view text = unprotected(field); text.size() != field.size())
                field.erase(0, 1);
        body.push_back(std::move(row));
    }
    return body;
}

} // namespace velmora

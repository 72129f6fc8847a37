#pragma once

#include "views/components/load_bar.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

// The grader report as a PDF file: the heading over one entry per staff
// member (the name, with the member's figures indented below it) and any
// further entries, drawn as text (selectable and searchable) on A4 portrait
// pages with 2 cm margins. An entry that fits on a page is not split; a list
// longer than a page goes on over further pages. A chart of the queues, when
// given, comes between the heading and the entries: a legend of the age
// levels (led by "Overdue" when any bar holds overdue work), then per grader
// the name, the bar on a scale all bars share and the count, drawn as
// rectangles, lines and text – vector, like the rest. Overdue work is red
// hatched with dark red, apart from the plain red of old work.
class ReportWriter {
public:
    static constexpr const char* logPrefix = "Saved exported PDF at: ";

    // One block of the report: a title line over its detail lines.
    struct Entry {
        QString title;
        QStringList details;

        bool operator==(const Entry&) const = default;
    };
    // One bar of the chart: whose queue, and its figures.
    struct Bar {
        QString name;
        LoadBar load;

        bool operator==(const Bar&) const = default;
    };

    // The chart's title and the legend's words, oldest level first.
    static QString chartTitle();
    static QString levelName(AgeLevel::Level level);
    // "Overdue", the legend's word for work past its grade-by date.
    static QString overdueName();
    // Whether any bar of `chart` holds overdue work: then the legend names it.
    static bool anyOverdue(const QList<Bar>& chart);

    // The PDF document's bytes. Throws StorageError when it cannot be drawn.
    static QByteArray renderPdf(const QString& heading, const QList<Entry>& entries,
                                const QList<Bar>& chart = {});
    // The same with a bare title per entry.
    static QByteArray renderPdf(const QString& heading, const QStringList& names);
    // Replaces the file's contents atomically: the earlier file stays whole
    // until the new one is complete. Throws StorageError with the reason.
    static void writeFile(const QString& path, const QByteArray& bytes);
    // Renders the report, writes it to `path` and puts "Saved exported PDF
    // at: PATH" on standard output.
    static void save(const QString& path, const QString& heading, const QList<Entry>& entries,
                     const QList<Bar>& chart = {});
};

} // namespace velmora

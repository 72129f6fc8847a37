#include "report_writer.h"

#include "canvas_errors.h"

#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>

namespace velmora {

namespace {

constexpr qreal marginMm = 20;
constexpr qreal headingPoints = 16;
constexpr qreal namePoints = 12;

QFont reportFont(qreal points) {
    QFont font(QStringLiteral("Roboto"));
    font.setPointSizeF(points);
    return font;
}

} // namespace

QByteArray ReportWriter::renderPdf(const QString& heading, const QStringList& names) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Velmora"));
        writer.setTitle(heading);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(marginMm, marginMm, marginMm, marginMm),
                                         QPageLayout::Millimeter));
        QPainter painter;
        if (!painter.begin(&writer))
            throw StorageError(QStringLiteral("cannot draw the PDF document"));

        // The painter's origin is the top left corner inside the margins.
        const QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
        const qreal width = page.width();
        const qreal height = page.height();
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        qreal y = 0;

        // Places a block of text below the previous one, on a new page when it
        // does not fit in what is left of this one.
        auto place = [&](const QString& text, const QFont& font, qreal spaceAfter) {
            painter.setFont(font);
            const QFontMetricsF metrics(font, &writer);
            const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, height), flags, text);
            const qreal blockHeight = std::max(bounds.height(), metrics.lineSpacing());
            if (y > 0 && y + blockHeight > height) {
                writer.newPage();
                y = 0;
            }
            painter.drawText(QRectF(0, y, width, blockHeight), flags, text);
            y += blockHeight + spaceAfter;
        };

        const QFont headingFont = reportFont(headingPoints);
        const QFont nameFont = reportFont(namePoints);
        place(heading, headingFont, QFontMetricsF(headingFont, &writer).lineSpacing() * 0.5);
        const qreal rowGap = QFontMetricsF(nameFont, &writer).lineSpacing() * 0.4;
        for (const QString& name : names)
            place(name, nameFont, rowGap);
        if (!painter.end())
            throw StorageError(QStringLiteral("cannot finish the PDF document"));
    }
    return bytes;
}

QString ReportWriter::documentsDirectory() {
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (directory.isEmpty())
        throw StorageError(QStringLiteral("there is no documents directory"));
    if (!QDir().mkpath(directory))
        throw StorageError(QStringLiteral("cannot create the directory ") % directory);
    return directory;
}

void ReportWriter::writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw StorageError(QStringLiteral("cannot write ") % path % QStringLiteral(": ") %
                           file.errorString());
    file.write(bytes);
    if (!file.commit())
        throw StorageError(QStringLiteral("cannot write ") % path % QStringLiteral(": ") %
                           file.errorString());
}

QString ReportWriter::save(const QString& heading, const QStringList& names) {
    const QByteArray bytes = renderPdf(heading, names);
    // A forward slash on every platform, whatever the directory's own form.
    const QString path = documentsDirectory() % u'/' % QLatin1String(fileName);
    writeFile(path, bytes);
    const QByteArray line = QString(QLatin1String(logPrefix) % path % u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    return path;
}

} // namespace velmora

#pragma once

#include "views/report/report_figures.h"
#include "views/components/view_model.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class CourseInfo;

// The grader report of a course: its heading, staff names with each member's
// figures and the course summary, following every change of the application
// state; saving it as a PDF file where the user chooses (never over a file
// without asking), opening the saved file, and reloading the course's data
// from the server.
class ReportPageState : public QObject, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY courseIdChanged)
    // "Report for Course NAME"; the course id in place of the name while the
    // course has no data.
    Q_PROPERTY(QString heading READ heading NOTIFY reportChanged)
    // The names of the staff enrollments, in the course's order.
    Q_PROPERTY(QStringList staffNames READ staffNames NOTIFY reportChanged)
    // Per name, that member's figures: one line each, joined by newlines.
    Q_PROPERTY(QStringList staffFigures READ staffFigures NOTIFY figuresChanged)
    // The queues as bars, per name: {"name", "count", "segments" (as
    // LoadBar::toVariant), "share" (of the longest queue), "spoken" (what a
    // screen reader says)}.
    Q_PROPERTY(QVariantList chart READ chart NOTIFY figuresChanged)
    // "Queues by age", and the legend: {"level", "name", "overdue"} per age
    // level, led by "Overdue" while any queue holds overdue work.
    Q_PROPERTY(QString chartTitle READ chartTitle CONSTANT)
    Q_PROPERTY(QVariantList chartLegend READ chartLegend NOTIFY figuresChanged)
    // "Course Summary" over its lines joined by newlines; both empty while the
    // course has no data.
    Q_PROPERTY(QString summaryTitle READ summaryTitle NOTIFY figuresChanged)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY figuresChanged)
    // True while a reload runs.
    Q_PROPERTY(bool reloading READ reloading NOTIFY reloadingChanged)
public:
    explicit ReportPageState(QObject* parent = nullptr);
    ~ReportPageState() override;

    QString courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    QString heading() const { return m_heading; }
    QStringList staffNames() const { return m_staffNames; }
    QStringList staffFigures() const;
    QVariantList chart() const;
    QString chartTitle() const { return ReportWriter::chartTitle(); }
    QVariantList chartLegend() const;
    QString summaryTitle() const;
    QString summaryText() const;
    bool reloading() const { return m_reloading; }

    static QString headingFor(const CourseInfo* course, const QString& courseId);

    // Where "Save to PDF" proposes to save: the documents folder, and in it
    // "COURSE NAME staff report YYYY-MM-DD.pdf" with today's date; empty
    // URLs when there is no documents folder and none can be made.
    Q_INVOKABLE QUrl documentsFolder() const;
    Q_INVOKABLE QUrl defaultFile() const;
    // Writes the report as shown, with ages as of now, to the file chosen
    // (".pdf" added to a name without an extension); then saved() or
    // saveFailed(). A file already there is replaced only with `replace`:
    // without it, replaceAsked() asks first and nothing is written.
    Q_INVOKABLE void saveTo(const QUrl& file, bool replace = false);
    // Opens a saved report in the desktop's PDF viewer; the outcome is not
    // checked.
    Q_INVOKABLE void openFile(const QString& path) const;
    // Loads the course's staff, groups, assignments and configuration again;
    // reloadFailed() when that fails. Ignored while a reload runs.
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void courseIdChanged();
    void reportChanged();
    void figuresChanged();
    void reloadingChanged();
    void saved(const QString& path);
    void saveFailed(const QString& message);
    // The file is there already: `question` asks whether to replace it.
    void replaceAsked(const QUrl& file, const QString& question);
    void reloadFailed(const QString& message);

private:
    void sync();
    QCoro::Task<> runReload(std::string courseId);
    void setReloading(bool reloading);

    QString m_courseId;
    QString m_heading;
    QStringList m_staffNames;
    ReportFigures m_figures;
    bool m_reloading = false;
};

} // namespace velmora

/*
 * Keeps a course's grader report ready for a page and writes it to a PDF on request. sync() is the
 * centre: it runs at construction, for a new course id and on changes of the application state,
 * computes heading, names and figures, and signals what differs from its last run. The getters
 * merely shape those stored results for display. saveTo() computes its figures afresh and ends in
 * saved(), saveFailed() or replaceAsked(). Reloading is a coroutine that may outlive the page.
 */
#include "views/report/report_page_state.h"

#include "support/local_errors.h"
#include "views/report/documents_folder.h"
#include "support/failure_text.h"
#include "views/report/report_writer.h"
#include "app/server_info_notifier.h"

#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>

namespace velmora {

ReportPageState::ReportPageState(QObject* parent)
    : QObject(parent) {
    followChanges(this, [this] { sync(); });
    sync();
}

ReportPageState::~ReportPageState() = default;

void ReportPageState::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    // Handlers that read the heading or figures now still get the previous course's; sync()
    // replaces them next and sends its own signals.
    Q_EMIT courseIdChanged();
    sync();
}

QString ReportPageState::headingFor(const CourseInfo* course, const QString& courseId) {
    return QStringLiteral("Report for Course ") %
           (course ? QString::fromStdString(course->name()) : courseId);
}

QStringList ReportPageState::staffFigures() const {
    QStringList figures;
    figures.reserve(m_figures.staff.size());
    for (const ReportWriter::Entry& entry : m_figures.staff)
        figures << entry.details.join(u'\n');
    return figures;
}

QVariantList ReportPageState::chart() const {
    // The bars share one scale, so the longest queue has to be known before the first bar is
    // built. It stays 0 when there are no bars or all queues are empty.
    int longest = 0;
    for (const ReportWriter::Bar& bar : m_figures.chart)
        longest = std::max(longest, bar.load.total);
    QVariantList bars;
    bars.reserve(m_figures.chart.size());
    for (const ReportWriter::Bar& bar : m_figures.chart)
        bars.append(QVariantMap{{QStringLiteral("name"), bar.name},
                                {QStringLiteral("count"), bar.load.total},
                                {QStringLiteral("segments"), bar.load.toVariant()},
                                {QStringLiteral("share"), bar.load.share(longest)},
                                {QStringLiteral("spoken"), bar.load.spoken(bar.name)}});
    return bars;
}

QVariantList ReportPageState::chartLegend() const {
    QVariantList legend;
    // Overdue work has the level Red as well; the "overdue" flag is what tells this entry from the
    // plain Red one below.
    if (ReportWriter::anyOverdue(m_figures.chart))
        legend.append(QVariantMap{{QStringLiteral("level"), int(AgeLevel::Red)},
                                  {QStringLiteral("name"), ReportWriter::overdueName()},
                                  {QStringLiteral("overdue"), true}});
    for (const AgeLevel::Level level : {AgeLevel::Red, AgeLevel::Amber, AgeLevel::Green})
        legend.append(QVariantMap{{QStringLiteral("level"), int(level)},
                                  {QStringLiteral("name"), ReportWriter::levelName(level)},
                                  {QStringLiteral("overdue"), false}});
    return legend;
}

QString ReportPageState::summaryTitle() const {
    return m_figures.summary ? m_figures.summary->title : QString();
}

QString ReportPageState::summaryText() const {
    return m_figures.summary ? m_figures.summary->details.join(u'\n') : QString();
}

void ReportPageState::sync() {
    const std::shared_ptr<CourseInfo> course =
        notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    QString heading = headingFor(course.get(), m_courseId);
    ReportFigures figures = ReportFigures::of(
        course.get(), DateTime::nowUtc().toEpochMicros(), QLocale(),
        notifier() ? notifier()->gradeByRule(m_courseId.toStdString()) : GradeByRule());
    // Taken before `figures` is moved into m_figures, which would leave nothing to read the names
    // from.
    QStringList names;
    names.reserve(figures.staff.size());
    for (const ReportWriter::Entry& entry : figures.staff)
        names << entry.title;
    // Figures and heading are compared apart, because they change at different times: when "2 days
    // ago" turns into "3 days ago", figuresChanged() is sent and reportChanged() is not.
    if (!(figures == m_figures)) {
        m_figures = std::move(figures);
        Q_EMIT figuresChanged();
    }
    if (heading == m_heading && names == m_staffNames)
        return;
    m_heading = std::move(heading);
    m_staffNames = std::move(names);
    Q_EMIT reportChanged();
}

QUrl ReportPageState::documentsFolder() const {
    return DocumentsFolder::url();
}

QUrl ReportPageState::defaultFile() const {
    const std::shared_ptr<CourseInfo> course =
        notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    // The ending is not run through the replacement of refused characters; the ISO date fits as it
    // is, having only digits and dashes: "Biology staff report 2024-03-01.pdf".
    return DocumentsFolder::fileFor(course.get(), m_courseId,
                                    QStringLiteral(" staff report ") %
                                        QDate::currentDate().toString(Qt::ISODate) %
                                        QStringLiteral(".pdf"));
}

void ReportPageState::saveTo(const QUrl& file, bool replace) {
    const std::shared_ptr<CourseInfo> course =
        notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    // A URL without a scheme is taken as a path.
    QString path = file.isLocalFile()        ? file.toLocalFile()
                   : file.scheme().isEmpty() ? file.path()
                                             : QString();
    try {
        // Any other scheme, such as http, has left the path empty. Throwing inside the try block
        // sends this case through the same saveFailed() message as a failed write.
        if (path.isEmpty())
            throw StorageError(QStringLiteral("only files on this computer can be written"));
        // As the dialog's default suffix does, where the dialog leaves it out.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".pdf");
        // Looks at the path after ".pdf" was added: choosing "report" while "report.pdf" exists
        // must ask too. The question carries this completed path, so calling again with it and
        // `replace` writes to the very file asked about.
        if (const QFileInfo there(path); !replace && there.exists() && !there.isDir()) {
            Q_EMIT replaceAsked(
                QUrl::fromLocalFile(path),
                QStringLiteral("“%1” is already in %2. Replace it?")
                    .arg(there.fileName(), QDir::toNativeSeparators(there.absolutePath())));
            return;
        }
        // m_figures may be as old as the last state change, so its ages could lag behind; the
        // heading holds no ages and is used as stored.
        const ReportFigures figures = ReportFigures::of(
            course.get(), DateTime::nowUtc().toEpochMicros(), QLocale(),
            notifier() ? notifier()->gradeByRule(m_courseId.toStdString()) : GradeByRule());
        ReportWriter::save(path, m_heading, figures.entries(), figures.chart);
    } catch (...) {
        Q_EMIT saveFailed(QStringLiteral("Could not save the PDF: ") %
                          failureText(std::current_exception()));
        return;
    }
    Q_EMIT saved(path);
}

void ReportPageState::openFile(const QString& path) const {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void ReportPageState::reload() {
    // The flag is set before the coroutine first waits, so a second call during a reload finds it
    // and returns.
    if (!notifier() || m_reloading)
        return;
    runReload(m_courseId.toStdString());
}

// Takes the id by value: the coroutine keeps its own copy while it waits, and a change of
// m_courseId meanwhile does not affect the running reload.
QCoro::Task<> ReportPageState::runReload(std::string courseId) {
    // Becomes null when the page is destroyed during the wait; no member may be touched after
    // co_await until it has been checked.
    QPointer<ReportPageState> self(this);
    setReloading(true);
    const std::optional<QString> failure = co_await failureOf(notifier()->populateCourse(courseId));
    if (!self)
        co_return;
    // Cleared before the failure is announced, so a handler of reloadFailed() can start another
    // reload at once.
    setReloading(false);
    if (failure)
        Q_EMIT reloadFailed(QStringLiteral("Could not reload the course: ") % *failure);
}

void ReportPageState::setReloading(bool reloading) {
    if (m_reloading == reloading)
        return;
    m_reloading = reloading;
    Q_EMIT reloadingChanged();
}

} // namespace velmora

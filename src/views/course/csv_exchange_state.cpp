/*
 * Writes a course's allocation to a CSV file and brings one back in two steps. readImport() parses
 * the file into m_rows and sets m_waiting; while that is set, compare() measures the rows against
 * the current claims and recount() refreshes the summary on every change report. applyImport()
 * compares once more, sends the differences to the configuration sync and keeps what it returns in
 * m_undo for undo(). Export and import report failures as text, since exceptions are caught inside
 * them.
 */
#include "views/course/csv_exchange_state.h"

#include "support/atomic_file.h"
#include "views/report/documents_folder.h"
#include "support/failure_text.h"
#include "app/server_info_notifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringBuilder>

namespace velmora {

namespace {

// Far beyond the file of the largest course: anything bigger is some other
// file, chosen by mistake, and is not read into memory.
constexpr qint64 kLargestFile = 64 * 1024 * 1024;

// Gives "1 claim" but "0 claims" and "3 claims".
QString counted(qsizetype count, const char* one, const char* many) {
    return QString::number(count) % u' ' % QLatin1String(count == 1 ? one : many);
}

// The local path of a file URL; a URL without a scheme is taken as a path.
QString localPath(const QUrl& file) {
    if (file.isLocalFile())
        return file.toLocalFile();
    // A URL with another scheme, such as https, yields an empty path, which exportTo() and
    // readImport() turn into an error text.
    return file.scheme().isEmpty() ? file.path() : QString();
}

} // namespace

CsvExchangeState::CsvExchangeState(QObject* parent)
    : QObject(parent) {
    // The counts follow the claims as they change (here or on Canvas).
    followChanges(this, [this] { recount(); });
}

CsvExchangeState::~CsvExchangeState() = default;

void CsvExchangeState::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    // undo() sends m_undo to whatever course m_courseId names, so claims kept from the previous
    // course must go before another one is shown. The waiting rows belong to the old course in the
    // same way.
    m_undo.clear();
    m_waiting = false;
    m_rows.clear();
    m_fileName.clear();
    m_error.clear();
    m_problems.clear();
    m_summary.clear();
    m_changes = 0;
    Q_EMIT courseIdChanged();
    Q_EMIT importChanged();
    Q_EMIT undoChanged();
}

std::shared_ptr<CourseInfo> CsvExchangeState::course() const {
    // Null both without an application state and while the notifier has no such course; callers
    // check for it.
    return notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
}

QUrl CsvExchangeState::documentsFolder() const {
    return DocumentsFolder::url();
}

QUrl CsvExchangeState::defaultExportFile(bool groups) const {
    return DocumentsFolder::fileFor(course().get(), m_courseId,
                                    groups ? QStringLiteral(" groups.csv")
                                           : QStringLiteral(" students.csv"));
}

// The returned text is the whole result: either what was saved and where, or why it failed.
QString CsvExchangeState::exportTo(bool groups, const QUrl& file) const {
    const QString path = localPath(file);
    try {
        const auto info = course();
        if (!info)
            throw std::runtime_error("the course is not loaded");
        if (path.isEmpty())
            throw std::runtime_error("only files on this computer can be written");
        const std::string text =
            groups ? AllocationCsv::exportGroups(*info) : AllocationCsv::exportStudents(*info);
        AtomicFile::write(path, QByteArray::fromStdString(text));
        return QStringLiteral("Saved %1 to %2")
            .arg(groups ? counted(qsizetype(info->groupsById().size()), "group", "groups")
                        : counted(qsizetype(info->studentsById().size()), "student", "students"),
                 QDir::toNativeSeparators(path));
    } catch (...) {
        return QStringLiteral("Could not save the CSV file: ") %
               failureText(std::current_exception());
    }
}

void CsvExchangeState::readImport(bool groups, const QUrl& file) {
    const QString path = localPath(file);
    m_groups = groups;
    // Set before anything can fail, because the error texts below name the file.
    m_fileName = path.isEmpty() ? file.toDisplayString() : QFileInfo(path).fileName();
    m_error.clear();
    m_waiting = false;
    m_rows.clear();
    m_problems.clear();
    m_summary.clear();
    m_changes = 0;
    try {
        const auto info = course();
        if (!info)
            throw std::runtime_error("The course is not loaded.");
        if (path.isEmpty())
            throw std::runtime_error("Only files on this computer can be read.");
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("Cannot open %1: %2.")
                                         .arg(m_fileName, input.errorString())
                                         .toStdString());
        // Checked before readAll(), so an oversized file never gets loaded.
        if (input.size() > kLargestFile)
            throw std::runtime_error(
                QStringLiteral("%1 is larger than %2 MB: not an allocation file.")
                    .arg(m_fileName)
                    .arg(kLargestFile / (1024 * 1024))
                    .toStdString());
        const QByteArray bytes = input.readAll();
        if (input.error() != QFileDevice::NoError)
            throw std::runtime_error(QStringLiteral("Cannot read %1: %2.")
                                         .arg(m_fileName, input.errorString())
                                         .toStdString());
        // A view into bytes, not a copy, so bytes has to outlive the import call. The explicit
        // size keeps a null byte in the file from cutting the text short.
        const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
        AllocationCsv::Import import = groups ? AllocationCsv::importGroups(*info, text)
                                              : AllocationCsv::importStudents(*info, text);
        m_rows = std::move(import.rows);
        for (const AllocationCsv::Problem& problem : import.problems)
            m_problems << QStringLiteral("Line %1: %2")
                              .arg(problem.line)
                              .arg(QString::fromStdString(problem.why));
        // Must be set before compare(), which returns empty changes while nothing is waiting.
        m_waiting = true;
        const Changes changes = compare();
        m_summary = summaryOf(changes);
        m_changes = changes.count();
    } catch (const AllocationCsv::FileError& error) {
        m_error = m_fileName % QStringLiteral(", ") % QString::fromStdString(error.what()) %
                  QStringLiteral(". Nothing was changed.");
    } catch (...) {
        m_error = failureText(std::current_exception());
    }
    // Sent after success and failure alike, so listeners learn of an error the same way as of a
    // summary.
    Q_EMIT importChanged();
    Q_EMIT importRead();
}

CsvExchangeState::Changes CsvExchangeState::compare() const {
    Changes changes;
    const auto info = course();
    if (!m_waiting || !info)
        return changes;
    // Generic, so that one body serves both groups and students with their own entry and claim
    // containers.
    const auto compareWith = [&](const auto& entries, const auto& claims) {
        for (const AllocationCsv::Row& row : m_rows) {
            // Entries are never removed from a course; this one would only be
            // missing after the course was replaced.
            if (!entries.contains(row.entryId))
                continue;
            const auto held = claims.find(row.entryId);
            // An entry with no claim record counts as unclaimed, so a row without a grader is no
            // change for it.
            const std::optional<std::string> grader =
                held == claims.end() ? std::nullopt : held->second.graderId;
            if (grader == row.graderId)
                continue;
            changes.claims.push_back({row.entryId, row.graderId});
            // The conditional picks the counter itself, which is then incremented. Replacing one
            // grader by another counts as set; released means the row names no grader.
            ++(row.graderId ? changes.set : changes.released);
        }
        // Counts from the course, not the file: with 30 students, 3 set and 2 released, 25 are
        // unchanged, including those the file does not mention.
        changes.unchanged = int(entries.size()) - changes.count();
    };
    if (m_groups)
        compareWith(info->groupsById(), info->configFile().groups);
    else
        compareWith(info->studentsById(), info->configFile().students);
    return changes;
}

void CsvExchangeState::recount() {
    if (!m_waiting)
        return;
    const Changes changes = compare();
    QString summary = summaryOf(changes);
    const int count = changes.count();
    // Change reports often leave these figures as they were; importChanged is sent only when the
    // text or the count differs.
    if (summary == m_summary && count == m_changes)
        return;
    m_summary = std::move(summary);
    m_changes = count;
    Q_EMIT importChanged();
}

QString CsvExchangeState::summaryOf(const Changes& changes) {
    return QStringLiteral("Importing sets %1, releases %2 and leaves %3 unchanged.")
        .arg(counted(changes.set, "claim", "claims"))
        .arg(changes.released)
        .arg(changes.unchanged);
}

QString CsvExchangeState::applyImport() {
    if (!m_waiting || !notifier())
        return {};
    // Compared anew, since claims may have changed after the summary was made. It has to come
    // before cancelImport(), which clears the rows and m_waiting. File name and kind are copied
    // first because that call signals listeners, who could start another import.
    Changes changes = compare();
    const QString file = m_fileName;
    const bool groups = m_groups;
    cancelImport();
    // With nothing to change, an earlier import's undo is left in place.
    if (changes.claims.empty())
        return {};
    const std::string courseId = m_courseId.toStdString();
    m_undo = groups ? notifier()->sync().setGroupClaims(courseId, std::move(changes.claims))
                    : notifier()->sync().setStudentClaims(courseId, std::move(changes.claims));
    m_undoGroups = groups;
    Q_EMIT undoChanged();
    // Refused (the configuration on Canvas cannot be read): the user was told.
    if (m_undo.empty())
        return {};
    // The claims vector has been moved away by now, but the two counters are separate fields and
    // still hold their numbers.
    return QStringLiteral("Imported %1: %2 set, %3 released")
        .arg(file, counted(changes.set, "claim", "claims"))
        .arg(changes.released);
}

// File name, problems and summary stay as they are; just the waiting rows and the count are
// dropped.
void CsvExchangeState::cancelImport() {
    if (!m_waiting)
        return;
    m_waiting = false;
    m_rows.clear();
    m_changes = 0;
    Q_EMIT importChanged();
}

void CsvExchangeState::undo() {
    if (!notifier() || m_undo.empty())
        return;
    // m_undo is emptied before the sync is called, so anything that runs during the call finds
    // nothing left to undo. The setter's return value is dropped, so an undo cannot itself be
    // undone.
    std::vector<ConfigSync::Claim> claims = std::move(m_undo);
    m_undo.clear();
    const std::string courseId = m_courseId.toStdString();
    if (m_undoGroups)
        notifier()->sync().setGroupClaims(courseId, std::move(claims));
    else
        notifier()->sync().setStudentClaims(courseId, std::move(claims));
    Q_EMIT undoChanged();
}

} // namespace velmora

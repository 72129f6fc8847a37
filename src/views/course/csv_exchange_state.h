#pragma once

#include "allocation/allocation_csv.h"
#include "sync/config_sync.h"
#include "views/components/view_model.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace velmora {

class CourseInfo;

// Behind the course page's CSV menu: who grades which student or group,
// written to a file for a spreadsheet program, and such a file read back. A
// file read back changes nothing until the user confirms: it waits here with
// what importing it would change and every row that cannot be applied; the
// import is then one change (one upload) that can be undone.
class CsvExchangeState : public QObject, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY courseIdChanged)
    // The file read last: whether it was read as groups, its name, and why it
    // cannot be imported (empty when it can).
    Q_PROPERTY(bool groups READ groups NOTIFY importChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY importChanged)
    Q_PROPERTY(QString error READ error NOTIFY importChanged)
    // What importing it does to the claims as they are, counted again while
    // the import waits: "Importing sets 2 claims, releases 1 and leaves 85
    // unchanged.", where the unchanged are all the course's other students
    // (or groups), those the file leaves out or cannot apply too. Kept once
    // the import is applied or dropped.
    Q_PROPERTY(QString summary READ summary NOTIFY importChanged)
    // How many claims the waiting import would set or release; 0 when none waits.
    Q_PROPERTY(int changes READ changes NOTIFY importChanged)
    // Every row of the file that cannot be applied, in file order: "Line 7:
    // No student has login "zed"."
    Q_PROPERTY(QStringList problems READ problems NOTIFY importChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoChanged)
public:
    explicit CsvExchangeState(QObject* parent = nullptr);
    ~CsvExchangeState() override;

    QString courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    bool groups() const { return m_groups; }
    QString fileName() const { return m_fileName; }
    QString error() const { return m_error; }
    QString summary() const { return m_summary; }
    int changes() const { return m_changes; }
    QStringList problems() const { return m_problems; }
    bool canUndo() const { return !m_undo.empty(); }

    // The documents directory, and "COURSE NAME students.csv" (or groups)
    // in it; empty URLs when there is no documents directory and none can
    // be made.
    Q_INVOKABLE QUrl documentsFolder() const;
    Q_INVOKABLE QUrl defaultExportFile(bool groups) const;
    // Writes the students' (or groups') claims to the file, whole or not at
    // all. Gives the snack bar's text: "Saved 87 students to PATH", or
    // "Could not save the CSV file: REASON".
    Q_INVOKABLE QString exportTo(bool groups, const QUrl& file) const;
    // Reads the file against the course, changing nothing, then emits
    // importRead(): either error() says why it cannot be imported, or the
    // import waits for applyImport().
    Q_INVOKABLE void readImport(bool groups, const QUrl& file);
    // Applies the waiting import as one change, against the claims as they
    // are now. Gives the snack bar's text ("Imported students.csv: 2 claims
    // set, 1 released"); empty when nothing changed.
    Q_INVOKABLE QString applyImport();
    // Drops the waiting import; what it showed stays.
    Q_INVOKABLE void cancelImport();
    // Puts back the claims the last applyImport() replaced.
    Q_INVOKABLE void undo();

Q_SIGNALS:
    void courseIdChanged();
    void importChanged();
    void importRead();
    void undoChanged();

private:
    // The waiting import's rows compared with the claims held now: the
    // claims that differ, how many of them set or release a claim, and how
    // many of the course's entries keep theirs.
    struct Changes {
        std::vector<ConfigSync::Claim> claims;
        int set = 0;
        int released = 0;
        int unchanged = 0;
        int count() const { return set + released; }
    };
    Changes compare() const;
    static QString summaryOf(const Changes& changes);
    // Counts the waiting import again; importChanged() when that changes
    // what it shows.
    void recount();
    std::shared_ptr<CourseInfo> course() const;

    QString m_courseId;
    bool m_groups = false;
    QString m_fileName;
    QString m_error;
    bool m_waiting = false;
    std::vector<AllocationCsv::Row> m_rows;
    QStringList m_problems;
    QString m_summary;
    int m_changes = 0;
    std::vector<ConfigSync::Claim> m_undo;
    bool m_undoGroups = false;
};

} // namespace velmora

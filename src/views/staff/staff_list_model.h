#pragma once

#include "views/components/age_level.h"
#include "views/components/load_bar.h"
#include "views/staff/staff_member.h"
#include "views/components/view_model.h"

#include <QAbstractListModel>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace velmora {


// The staff panel of a course: one row per staff enrollment, in the course's
// order, with the member's sections, claims in the grading configuration and
// the length and age of their queue of ungraded work, with the queue as a bar
// on a scale all rows share. Follows every change of the
// application state.
class StaffListModel : public QAbstractListModel, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY courseIdChanged)
    // The number of staff enrollments; 0 while the course has no data.
    Q_PROPERTY(int staffCount READ staffCount NOTIFY staffCountChanged)
    // "Course Staff (N)".
    Q_PROPERTY(QString heading READ heading NOTIFY staffCountChanged)
public:
    enum Role {
        UserIdRole = Qt::UserRole + 1,
        NameRole,
        // "login (sis)"
        IdentityRole,
        // "N assignments", "N students", "N groups", "N ungraded"; empty at 0.
        AssignmentsRole,
        StudentsRole,
        GroupsRole,
        UngradedRole,
        // AgeLevel::Level of the queue's oldest submission.
        AgeLevelRole,
        // "N overdue": queued work past its grade-by date; empty at 0.
        OverdueRole,
        // The row is the current user's own.
        CurrentUserRole,
        // The queue's bar: its segments (LoadBar::toVariant), the part of the
        // panel's scale it spans (the longest queue of the course spans it
        // all), and what a screen reader says of it.
        LoadSegmentsRole,
        LoadShareRole,
        LoadTextRole,
        // The sections the member is enrolled in, "Lab A, Lab B"; empty in a
        // course of one section.
        SectionsRole,
    };

    explicit StaffListModel(QObject* parent = nullptr);
    ~StaffListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    int staffCount() const { return int(m_rows.size()); }
    QString heading() const;

    // The row's member and configuration for the queue page, as a StaffMember;
    // invalid for a row that does not exist.
    Q_INVOKABLE QVariant memberAt(int row) const;

Q_SIGNALS:
    void courseIdChanged();
    void staffCountChanged();

private:
    struct Row {
        StaffMember member;
        QString name;
        QString identity;
        QString sections;
        QString assignments;
        QString students;
        QString groups;
        QString ungraded;
        QString overdue;
        AgeLevel::Level age = AgeLevel::Green;
        bool current = false;
        LoadBar load;
        double loadShare = 0;
        QString loadText;
    };

    std::vector<Row> buildRows() const;
    // Brings the rows in line with the application state.
    void sync();

    QString m_courseId;
    std::vector<Row> m_rows;
};

} // namespace velmora

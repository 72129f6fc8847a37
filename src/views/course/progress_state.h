#pragma once

#include "views/components/view_model.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Behind the "Progress" chart: the work waiting for a grade at the end of
// each of the last 28 days, for the course or for one grader's queue. The
// course's handed-in work with its times is read once, when the first chart
// of the course opens (`load`); the course's refreshes keep it up to date.
class ProgressState : public QObject, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY changed)
    // A staff member's id for that grader's queue; empty for the course.
    Q_PROPERTY(QString graderId READ graderId WRITE setGraderId NOTIFY changed)
    // Whether the figures are shown: they are worked out only then, anew at
    // each change of the course.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    // By day, oldest first; the last is today.
    Q_PROPERTY(QVariantList counts READ counts NOTIFY changed)
    // "Mon 4 Mar" by day.
    Q_PROPERTY(QStringList days READ days NOTIFY changed)
    // [{day, count}] by day, newest first, for the table.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit ProgressState(QObject* parent = nullptr);
    ~ProgressState() override;

    QString courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    QString graderId() const { return m_graderId; }
    void setGraderId(const QString& graderId);
    bool active() const { return m_active; }
    void setActive(bool active);
    QString title() const;
    bool loading() const { return m_loading; }
    QString problem() const { return m_problem; }
    QVariantList counts() const;
    QStringList days() const;
    QVariantList rows() const;

    // Reads the course's work with its times unless it is held or being read.
    Q_INVOKABLE void load();

Q_SIGNALS:
    void changed();

private:
    void refigure();

    QString m_courseId;
    QString m_graderId;
    bool m_active = false;
    bool m_loading = false;
    QString m_problem;
    std::vector<int> m_counts;
    QStringList m_days;
};

} // namespace velmora

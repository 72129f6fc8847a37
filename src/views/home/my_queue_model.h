#pragma once

#include "canvas/records/submission.h"
#include "views/components/view_model.h"

#include <QAbstractListModel>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <string>
#include <vector>

namespace velmora {

// The user's own queue across the courses the home page follows, oldest
// first: each row its course, assignment and whose work it is (anonymous
// work by its anonymous id only), opened in SpeedGrader on request as a
// course's queue page does. Follows every change of the application state.
class MyQueueModel : public QAbstractListModel, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // "7 to grade in 2 courses"; "Nothing to grade" when the queue is empty.
    Q_PROPERTY(QString totalText READ totalText NOTIFY totalChanged)
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        CourseIdRole,
        CourseNameRole,
        AssignmentNameRole,
        // "2024-03-01 17:45:12.000Z"
        SubmittedAtRole,
        // How long ago, in words: "3 days ago".
        AgeRole,
    };

    explicit MyQueueModel(QObject* parent = nullptr);
    ~MyQueueModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString totalText() const;
    // Where SpeedGrader shows the row's submission; empty when it could not
    // place it.
    Q_INVOKABLE QUrl speedGraderUrl(int row) const;
    // Opens the row's submission in SpeedGrader in the system browser; the
    // outcome is not checked.
    Q_INVOKABLE void openInSpeedGrader(int row) const;

Q_SIGNALS:
    void totalChanged();

private:
    struct Row {
        std::string courseId;
        SubmissionPtr submission;
        QString title;
        QString courseName;
        QString assignmentName;
    };

    std::vector<Row> buildRows() const;
    void sync();

    std::vector<Row> m_rows;
};

} // namespace velmora

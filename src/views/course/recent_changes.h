#pragma once

#include "views/components/view_model.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Behind "Recent changes" of the course page's menu: the entries of the
// course's grading configuration, newest first, each with who changed it
// last and when, as the file's "changedBy" and "changedAt" say – colleagues'
// changes as well as this user's.
class RecentChanges : public QObject, public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY changed)
    // [{what, who, when}], newest first, at most `limit`: what the entry now
    // holds ("Elena Rossi claimed by Pedro Silva"), the staff member's name
    // from the course (else the stored value), and the time in the user's
    // locale.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
public:
    static constexpr int limit = 50;

    explicit RecentChanges(QObject* parent = nullptr);
    ~RecentChanges() override;

    QString courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    QVariantList entries() const;

Q_SIGNALS:
    void changed();

private:
    QString m_courseId;
};

} // namespace velmora

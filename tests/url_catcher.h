#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace velmora::test {

// Takes the addresses QDesktopServices would open in the browser: install it
// with QDesktopServices::setUrlHandler(scheme, &catcher, "open").
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

} // namespace velmora::test

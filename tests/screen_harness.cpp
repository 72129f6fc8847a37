#include "screen_harness.h"

#include "await_task.h"
#include "isolated_options.h"
#include "keychain_entry.h"
#include "views/shell/scene_graph_backend.h"

#include <QQuickStyle>
#include <QSignalSpy>
#include <QtTest>

namespace velmora::test {

QObject* findUnder(QObject* root, const QString& name) {
    // Visual children (list delegates, popup contents) and QObject children
    // (popups, non-visual helpers) are both searched.
    QList<QObject*> queue{root};
    QSet<QObject*> seen;
    while (!queue.isEmpty()) {
        QObject* object = queue.takeFirst();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        if (object->objectName() == name)
            return object;
        queue.append(object->children());
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            const auto children = item->childItems();
            for (QQuickItem* child : children)
                queue.append(child);
        }
    }
    return nullptr;
}

QString screensUnavailable() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
        QGuiApplication::platformName() == QLatin1String("offscreen"))
        return QStringLiteral(
            "needs a display and a Secret Service keyring: run through tools/in_session");
    return {};
}

void prepareScreens() {
    QStandardPaths::setTestModeEnabled(true);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    chooseSceneGraphBackend();
}

QString serviceName(const QString& name, int serial) {
    return QStringLiteral("%1-%2-%3").arg(name).arg(QCoreApplication::applicationPid()).arg(serial);
}

QRectF paintedText(const QQuickItem* text) {
    const qreal painted = text->property("paintedWidth").toReal();
    const qreal left = text->property("leftPadding").toReal();
    const qreal right = text->width() - text->property("rightPadding").toReal();
    const int alignment = text->property("effectiveHorizontalAlignment").toInt();
    const qreal x = alignment == Qt::AlignRight   ? right - painted
                    : alignment == Qt::AlignHCenter ? (left + right - painted) / 2
                                                    : left;
    return text->mapRectToScene(QRectF(x, 0, painted, text->height()));
}

bool isShown(const QQuickItem* item) {
    if (!item)
        return false;
    for (; item; item = item->parentItem())
        if (!item->isVisible())
            return false;
    return true;
}

FileDialogFace shownFileDialog(QQuickWindow* window) {
    FileDialogFace face;
    QList<QQuickItem*> queue{window->contentItem()};
    QQuickItem* buttonBox = nullptr;
    while (!queue.isEmpty()) {
        QQuickItem* item = queue.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->objectName() == QLatin1String("fileNameTextField"))
            face.nameField = item;
        if (item->inherits("QQuickDialogButtonBox") && item->parentItem() &&
            item->parentItem()->inherits("QQuickGridLayout"))
            buttonBox = item;
        queue.append(item->childItems());
    }
    if (!face.nameField)
        return face;
    if (buttonBox) {
        QList<QQuickItem*> below = buttonBox->childItems();
        while (!below.isEmpty()) {
            QQuickItem* item = below.takeFirst();
            if (item->inherits("QQuickAbstractButton") && isShown(item))
                face.buttons << item->property("text").toString();
            below.append(item->childItems());
        }
    }
    return face;
}

ScreenHarness::ScreenHarness(QString service, QString caFile)
    : m_service(std::move(service))
    , m_caFile(std::move(caFile)) {
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
}

ScreenHarness::~ScreenHarness() {
    quit();
    awaitTask(deleteKeychainEntry(m_service));
}

ServerInfoNotifier::Options ScreenHarness::options() const {
    return isolatedOptions(m_dir.path(), dataDirectory(), m_service, m_caFile);
}

void ScreenHarness::writePreferences(const QByteArray& json) const {
    QFile file(dataDirectory() + QStringLiteral("/preferences.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        qFatal("cannot write the preferences file");
}

void ScreenHarness::store(const std::optional<QString>& host,
                          const std::optional<QString>& token) const {
    ServerInfoNotifier previous(options());
    QSignalSpy loaded(&previous, &ServerInfoNotifier::changed);
    if (!loaded.wait(10000))
        qFatal("the start-up load did not finish");
    awaitTask(previous.setPrefs(host, token));
}

bool ScreenHarness::launch() {
    m_notifier = std::make_unique<ServerInfoNotifier>(options());
    QSignalSpy loaded(m_notifier.get(), &ServerInfoNotifier::changed);
    m_state = std::make_unique<AppState>(m_notifier.get());
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->load(QUrl(QStringLiteral("qrc:/Velmora/Velmora.qml")));
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!m_window || !QTest::qWaitForWindowExposed(m_window))
        return false;
    m_state->setUpWindow(m_window);
    if (auto* courses = qobject_cast<QAbstractItemModel*>(find(QStringLiteral("courseListModel"))))
        m_courseListTester = std::make_unique<QAbstractItemModelTester>(
            courses, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Nobody clicks before the stored host, token and courses are read.
    return !loaded.isEmpty() || loaded.wait(10000);
}

void ScreenHarness::quit() {
    m_courseListTester.reset();
    m_engine.reset();
    m_window = nullptr;
    // Requests the screens started (reloads, saves) end before their state goes.
    QTest::qWait(300);
    m_state.reset();
    m_notifier.reset();
}

QObject* ScreenHarness::find(const QString& name) const {
    return m_window ? findUnder(m_window->contentItem(), name) : nullptr;
}

int ScreenHarness::depth() const {
    QObject* stack = find(QStringLiteral("pageStack"));
    return stack ? stack->property("depth").toInt() : -1;
}

QString ScreenHarness::currentPage() const {
    QObject* stack = find(QStringLiteral("pageStack"));
    auto* page = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    return page ? page->objectName() : QString();
}

QString ScreenHarness::currentTitle() const {
    QObject* stack = find(QStringLiteral("pageStack"));
    auto* page = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    QObject* title = page ? findUnder(page, QStringLiteral("titleLabel")) : nullptr;
    return title ? title->property("text").toString() : QString();
}

QQuickItem* ScreenHarness::shownItem(const QString& name) const {
    for (int waited = 0; waited < 5000; waited += 20) {
        QQuickItem* found = item(name);
        if (found && isShown(found))
            return found;
        QTest::qWait(20);
    }
    return nullptr;
}

bool ScreenHarness::click(QQuickItem* item) const {
    if (!item || !isShown(item) || !m_window)
        return false;
    // Pages are used once they have slid into place.
    QObject* stack = find(QStringLiteral("pageStack"));
    for (int waited = 0; stack->property("busy").toBool() && waited < 3000; waited += 20)
        QTest::qWait(20);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    return true;
}

bool ScreenHarness::type(const QString& field, const QString& text) const {
    QQuickItem* input = shownItem(field);
    if (!click(input))
        return false;
    if (!input->hasActiveFocus())
        return false;
    QTest::keyClick(m_window, Qt::Key_End);
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
    return true;
}

bool ScreenHarness::scrollTo(const QString& listName, const QString& key) const {
    QQuickItem* list = item(listName);
    QObject* model = list ? list->property("model").value<QObject*>() : nullptr;
    if (!model)
        return false;
    // A rebuild puts the list back where it was once the events have run.
    QTest::qWait(50);
    int row = -1;
    if (!QMetaObject::invokeMethod(model, "rowOf", Q_RETURN_ARG(int, row), Q_ARG(QString, key)) ||
        row < 0)
        return false;
    return QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row),
                                     Q_ARG(int, 0 /* ListView.Beginning */));
}

} // namespace velmora::test

#include "sync/kept_configs.h"

#include "json/json_body_reader.h"
#include "support/atomic_file.h"
#include "support/background_work.h"
#include "support/local_errors.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrentRun>

namespace velmora {

namespace {

// Writes a kept copy on `pool`; what fails is thrown here, on the caller's thread.
QCoro::Task<> writeKept(QThreadPool* pool, QString path, QByteArray text) {
    auto write = [path = std::move(path), text = std::move(text)]() -> QString {
        try {
            AtomicFile::write(path, text);
            return {};
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    };
    const QString problem = co_await QtConcurrent::run(pool, std::move(write));
    if (!problem.isEmpty())
        throw StorageError(problem);
}

} // namespace

KeptConfigs::KeptConfigs(std::function<QString()> dataDirectory, BackgroundWork& work)
    : m_dataDirectory(std::move(dataDirectory))
    , m_work(work)
    , m_writer(std::make_unique<QThreadPool>()) {
    m_writer->setMaxThreadCount(1);
}

KeptConfigs::~KeptConfigs() = default;

QString KeptConfigs::path(const std::string& courseId) const {
    return m_dataDirectory() + QStringLiteral("/config-") + QString::fromStdString(courseId) +
           QStringLiteral(".json");
}

void KeptConfigs::keep(const std::string& courseId, bool unsaved, const ConfigFile& config) {
    if (!m_dataDirectory)
        return;
    const QString what = QStringLiteral("keeping the grading changes on this computer");
    try {
        // The text of {"unsaved": ..., "config": ...} as Json::dump writes
        // it, made by the configuration's own writer: a large one takes
        // milliseconds. The disk gets it on a worker, in the order given.
        std::string text = unsaved ? R"({"unsaved":true,"config":)" : R"({"unsaved":false,"config":)";
        text += config.toText();
        text += '}';
        m_work.start(writeKept(m_writer.get(), path(courseId), QByteArray::fromStdString(text)),
                     what);
    } catch (const std::exception&) {
        m_work.report(what, std::current_exception());
    }
}

std::vector<KeptConfigs::Kept>
KeptConfigs::read(const std::function<bool(const std::string&)>& wanted) const {
    std::vector<Kept> kept;
    if (!m_dataDirectory)
        return kept;
    QString directory;
    try {
        directory = m_dataDirectory();
    } catch (const std::exception&) {
        return kept; // the store reports an unusable data directory itself
    }
    const QStringList files =
        QDir(directory).entryList({QStringLiteral("config-*.json")}, QDir::Files);
    for (const QString& name : files) {
        std::string courseId = name.mid(7, name.size() - 12).toStdString();
        if (!wanted(courseId))
            continue;
        QFile file(directory + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        try {
            const QByteArray text = file.readAll();
            const Json json =
                JsonBodyReader::parse(std::string_view(text.constData(), size_t(text.size())));
            json::requireObject(json);
            const Json* config = json::member(json, "config");
            if (!config)
                continue;
            Kept copy{std::move(courseId), ConfigFile::fromJson(*config)};
            const Json* unsaved = json::member(json, "unsaved");
            copy.unsaved = unsaved && unsaved->is_boolean() && unsaved->get<bool>();
            kept.push_back(std::move(copy));
        } catch (const std::exception&) {
            // A kept file that cannot be read holds nothing the server lacks
            // for sure; the next download brings the course's configuration.
        }
    }
    return kept;
}

} // namespace velmora

#include "seed_loader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace velmora::sandbox {

namespace {

using Json = nlohmann::ordered_json;

void resolveTimes(Json& value, const QDateTime& now) {
    static const QRegularExpression relative(QStringLiteral("^@([+-]?\\d+)$"));
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.empty() || text.front() != '@')
            return;
        const auto match = relative.match(QString::fromStdString(text));
        if (match.hasMatch())
            value = now.addSecs(match.captured(1).toLongLong()).toString(Qt::ISODate).toStdString();
    } else if (value.is_structured()) {
        for (auto& element : value)
            resolveTimes(element, now);
    }
}

QString randomText(int length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
    return text;
}

} // namespace

std::optional<Json> SeedLoader::load(const QString& file, const QDateTime& now, QString* error) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        if (error)
            *error = input.errorString();
        return std::nullopt;
    }
    const QByteArray text = input.readAll();
    Json data = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!data.is_object() || !data.contains("users") || !data["users"].is_array() ||
        !data.contains("courses") || !data["courses"].is_array()) {
        if (error)
            *error = QStringLiteral("%1 is not a sandbox seed (a JSON object with \"users\" and "
                                    "\"courses\" arrays)")
                         .arg(file);
        return std::nullopt;
    }
    complete(data, now);
    return data;
}

void SeedLoader::complete(Json& data, const QDateTime& now) {
    resolveTimes(data, now.toUTC());
    for (auto& user : data["users"]) {
        if (!user.contains("token"))
            user["token"] = makeToken().toStdString();
    }
    for (auto& course : data["courses"]) {
        // The root folder, as Canvas makes it with the course.
        if (!course.contains("folders") && course.contains("files_folder_id"))
            course["folders"] = Json::array({{{"id", course["files_folder_id"]},
                                              {"name", "course files"},
                                              {"parent_folder_id", nullptr},
                                              {"position", nullptr},
                                              {"created_at", course.value("created_at", Json())},
                                              {"updated_at", course.value("created_at", Json())}}});
        if (!course.contains("files"))
            continue;
        for (auto& file : course["files"]) {
            if (!file.contains("uuid"))
                file["uuid"] = makeUuid().toStdString();
            if (!file.contains("folder_id") && course.contains("files_folder_id"))
                file["folder_id"] = course["files_folder_id"];
        }
    }
    if (!data.contains("roles"))
        data["roles"] = Json::array();
}

QString SeedLoader::makeToken() {
    // Canvas tokens are a shard number, "~" and 64 letters and digits.
    return QStringLiteral("7~") + randomText(64);
}

QString SeedLoader::makeUuid() {
    return randomText(40);
}

} // namespace velmora::sandbox

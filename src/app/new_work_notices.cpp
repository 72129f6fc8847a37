/*
 * Works out which submissions in the user's queue have not been told of yet and words the sentence
 * that announces them. A read() compares three sets of keys: the queue now, the course's ungraded
 * work at the read before and the work already announced; what is in the first alone is fresh. The
 * announced set is loaded from disk at the first read() and saved when it changes, while the sets
 * compared with live in memory only.
 */
#include "app/new_work_notices.h"

#include "json/json_fields.h"
#include "support/atomic_file.h"

#include <QFile>
#include <QLoggingCategory>
#include <algorithm>
#include <iterator>

namespace velmora {

namespace {
Q_LOGGING_CATEGORY(lcNotices, "velmora.notices", QtWarningMsg)
}

NewWorkNotices::NewWorkNotices(std::function<QString()> file)
    : m_file(std::move(file)) {}

std::string NewWorkNotices::keyOf(const Submission& submission) {
    // The time is part of the key: submission 12 handed in at 1000 and again at 2000 microseconds
    // gives "12@1000" and "12@2000", two different pieces of work.
    return submission.id + '@' + std::to_string(submission.submittedAt.toEpochMicros());
}

NewWorkNotices::Keys NewWorkNotices::keysOf(const SubmissionList& queue) {
    Keys keys;
    for (const SubmissionPtr& submission : queue)
        if (submission)
            keys.insert(keyOf(*submission));
    return keys;
}

QString NewWorkNotices::textFor(std::size_t count, const QString& courseName) {
    if (count == 1)
        return QStringLiteral("1 new submission to grade in %1").arg(courseName);
    return QStringLiteral("%1 new submissions to grade in %2").arg(count).arg(courseName);
}

void NewWorkNotices::shown(const std::string& courseId, const SubmissionList& ungraded) {
    // An entry already there is left alone, so a kept copy opened after a read cannot set the
    // comparison back to older work.
    m_previous.try_emplace(courseId, keysOf(ungraded));
}

QString NewWorkNotices::read(const std::string& courseId, const QString& courseName,
                             const SubmissionList& ungraded, const SubmissionList& queue) {
    load();
    const Keys now = keysOf(queue);
    const auto previous = m_previous.find(courseId);
    const bool first = previous == m_previous.end();
    Keys& announced = m_announced[courseId];

    Keys fresh;
    if (!first)
        for (const std::string& key : now)
            if (!previous->second.contains(key) && !announced.contains(key))
                fresh.insert(key);

    // With announced {b, x}, queue {a, b, c} and {a} at the read before, c is fresh and kept
    // becomes {b, c}: x has left the queue, and a was never announced.
    Keys kept;
    std::set_intersection(announced.begin(), announced.end(), now.begin(), now.end(),
                          std::inserter(kept, kept.end()));
    kept.insert(fresh.begin(), fresh.end());
    const bool changed = kept != announced;
    if (kept.empty())
        m_announced.erase(courseId);
    else
        announced = std::move(kept);
    // Replaced only after the comparison. The iterator previous must not be used past here, as
    // adding a course can invalidate it.
    m_previous[courseId] = keysOf(ungraded);
    if (changed)
        save();
    return fresh.empty() ? QString() : textFor(fresh.size(), courseName);
}

void NewWorkNotices::load() {
    // The flag is set before anything can fail, so the file is tried once per object.
    if (std::exchange(m_loaded, true) || !m_file)
        return;
    try {
        m_path = m_file();
    } catch (const std::exception& error) {
        qCWarning(lcNotices) << "the work announced is not kept:" << error.what();
        // The path stays empty, which makes save() do nothing.
        return;
    }
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcNotices).noquote() << "cannot read" << m_path << file.errorString();
        return;
    }
    const QByteArray text = file.readAll();
    // A file that cannot be read tells of nothing announced: at worst some
    // work is announced once more.
    try {
        const Json json = json::parse(std::string_view(text.constData(), std::size_t(text.size())));
        const Json* courses = json.is_object() ? json::member(json, "announced") : nullptr;
        if (!courses || !courses->is_object())
            throw std::runtime_error("no \"announced\" object");
        for (const auto& [courseId, keys] : courses->items()) {
            if (!keys.is_array())
                continue;
            for (const Json& key : keys)
                if (key.is_string())
                    m_announced[courseId].insert(key.get<std::string>());
        }
    } catch (const std::exception& error) {
        m_announced.clear();
        qCWarning(lcNotices).noquote() << "cannot read" << m_path << error.what();
    }
}

void NewWorkNotices::save() {
    if (m_path.isEmpty())
        return;
    Json courses = Json::object();
    for (const auto& [courseId, keys] : m_announced)
        courses[courseId] = Json(keys);
    Json json = Json::object();
    json["announced"] = std::move(courses);
    const std::string text = json.dump(1) + '\n';
    try {
        AtomicFile::write(m_path, QByteArray(text.data(), qsizetype(text.size())));
    } catch (const std::exception& error) {
        // Kept in memory all the same: this run announces nothing twice.
        qCWarning(lcNotices) << error.what();
    }
}

} // namespace velmora

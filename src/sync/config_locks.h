#pragma once

#include "canvas/records/canvas_file.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

class CourseFiles;

// Keeps a course's grading configuration out of students' reach on Canvas,
// which lets a student download any course file not locked by itself or by
// a folder above it. This application's copy lives in the course folder
// "velmora", made locked and hidden at once (or locked and hidden once when
// found open), so every overwrite is covered from the moment it exists;
// copies other programs leave elsewhere are locked one by one. What Canvas
// refuses for want of rights is not asked again in this run, and
// exposure() says why students can still download the configuration.
class ConfigLocks : public QObject {
    Q_OBJECT
public:
    static constexpr const char* folderName = "velmora";

    // Asks Canvas through `files`, which outlives this.
    explicit ConfigLocks(CourseFiles& files, QObject* parent = nullptr);

    // Finds the course's folder by its path; once a run is enough.
    QCoro::Task<> lookUp(std::string courseId);
    bool lookedUp(const std::string& courseId) const;
    // Where this application's copy is: the folder, else where its last upload went.
    std::optional<std::string> ownFolder(const std::string& courseId) const;
    // The folder to upload into, made, or locked and hidden, first when it
    // is not yet; nothing when it could not be made.
    QCoro::Task<std::optional<std::string>> lockedFolder(std::string courseId);
    // Canvas put this application's upload in that folder.
    void uploaded(const std::string& courseId, std::optional<std::string> folderId);
    // Locks every copy outside this application's folder that is not locked;
    // gives the ids of those locked with their new "updated_at".
    QCoro::Task<std::vector<std::pair<std::string, DateTime>>>
    lockOthers(std::string courseId, std::vector<CanvasFile> copies);

    // Why students can download the course's configuration (Canvas's
    // refusal); empty while every copy known is locked for them.
    QString exposure(const std::string& courseId) const;

Q_SIGNALS:
    void exposureChanged(const std::string& courseId);

private:
    void noteExposure(const std::string& courseId);

    CourseFiles& m_files;
    struct Folder {
        bool lookedUp = false;
        std::optional<std::string> id;
        bool locked = false; // locked and hidden
        // Why making or locking it was refused.
        QString refused;
        // The folder of the last upload (when the folder could not be had).
        std::optional<std::string> uploadedTo;
    };
    std::unordered_map<std::string, Folder> m_folders;
    // Per course, copies elsewhere whose lock was refused: file id -> why.
    std::unordered_map<std::string, std::map<std::string, QString>> m_lockRefusals;
    std::unordered_map<std::string, QString> m_exposed;
};

} // namespace velmora

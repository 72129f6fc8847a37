#pragma once

#include "canvas/canvas_transport.h"
#include "canvas/records/canvas_file.h"
#include "canvas/records/upload_ticket.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class CanvasSession;
struct CanvasReply;

// Canvas's files API for a course: finding files by name, a file's metadata
// and content, the three steps of an upload (announce, upload, confirm) and
// the folder and lock settings. Plain requests: what a refusal means is the
// caller's to say, except that the steps that give a record fail on any
// other status than success.
class CourseFiles : public QObject {
    Q_OBJECT
public:
    // `observe` sees every reply from the Canvas host (the server's clock);
    // a download or an upload to another host is not Canvas's word.
    CourseFiles(const CanvasSession& session, std::function<void(const CanvasReply&)> observe,
                QObject* parent = nullptr);

    // Every file of the course named exactly `fileName` (and with an id)
    // among those Canvas's search for `searchTerm` finds of `contentType`.
    QCoro::Task<std::vector<CanvasFile>> search(std::string courseId, QString searchTerm,
                                                QString contentType, std::string fileName);
    // The file's metadata. Nothing when Canvas has no such file (it was
    // replaced meanwhile) and `mayBeGone`; FileNotFound (naming `fileName`)
    // when it gives no download address or time.
    QCoro::Task<std::optional<CanvasFile>> metadata(std::string fileId, QString fileName,
                                                    bool mayBeGone);
    // The content at a file's download address; nothing when it is gone
    // (404) and `mayBeGone`.
    QCoro::Task<std::optional<QByteArray>> download(QUrl url, bool mayBeGone);

    // Announces an upload into the course, overwriting a file of that name
    // in the folder (the course's root folder without one).
    QCoro::Task<UploadTicket> announce(std::string courseId, QString name, QString contentType,
                                       std::optional<std::string> folderId);
    // Sends the file where the ticket says (an https address only) and
    // follows Canvas's confirm address when it gives one; the reply is the
    // one that describes the new file.
    QCoro::Task<CanvasReply> upload(UploadTicket ticket, CanvasTransport::FilePart file);

    // The course's folders from the root down to `path`, any status.
    QCoro::Task<CanvasReply> folderByPath(std::string courseId, QString path);
    // Makes a folder in the course's root folder, locked and hidden from the
    // start; any status.
    QCoro::Task<CanvasReply> makeLockedFolder(std::string courseId, QString name);
    // Locks and hides a folder; any status.
    QCoro::Task<CanvasReply> lockFolder(std::string folderId);
    // Locks a file; any status.
    QCoro::Task<CanvasReply> lockFile(std::string fileId);

private:
    const CanvasSession& m_session;
    std::function<void(const CanvasReply&)> m_observe;
};

} // namespace velmora

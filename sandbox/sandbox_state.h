#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tsl/ordered_map.h>
#include <unordered_map>
#include <vector>

namespace velmora::sandbox {

using Json = nlohmann::ordered_json;

// What the Canvas host and the storage host share: the live data model, the
// two host names, uploads under way, and lookups into the data.
class SandboxState {
public:
    // What a user may see in one course, from their active enrollments there.
    struct Access {
        bool enrolled = false;
        bool staff = false;      // a teacher, TA or designer role (custom ones included)
        bool readSis = false;    // "sis_user_id" shown
        bool viewLogins = false; // "login_id" shown
    };

    // An upload between its announcement and its completion.
    struct PendingUpload {
        qint64 fileId = 0;
        qint64 courseId = 0;
        qint64 userId = 0;
        qint64 folderId = 0; // where the file goes
        QString name;
        QString contentType;
        bool renameOnDuplicate = false;
        QString uuid;
        QByteArray content;
        bool received = false;  // the bytes have reached the storage host
        bool committed = false; // the file is in the course's file list
    };

    SandboxState();

    Json data;
    // Changes with every change to `data` that may have come: a request
    // other than GET, a new seed, or data handed out for a change. What is
    // worked out from `data` holds while this stays the same.
    quint64 revision = 0;
    QString canvasHost; // "localhost:PORT"
    QString uploadHost; // "127.0.0.1:PORT"
    bool redirectUploads = false;
    tsl::ordered_map<QByteArray, PendingUpload> uploads; // by upload token

    Json* user(qint64 id);
    Json* userByToken(const QString& token);
    Json* course(qint64 id);
    const Json* role(const std::string& label) const;
    // The base type of a role label: "TeacherEnrollment" for "Co-Instructor".
    std::string baseType(const std::string& roleLabel) const;
    Access access(const Json& course, qint64 userId) const;
    // Whether an active enrollment of the user in the course holds the role
    // permission (Canvas's name, "manage_files_add"). A role that does not
    // name it has Canvas's default for its base type: the file permissions
    // belong to teachers, TAs and designers.
    bool grants(const Json& course, qint64 userId, std::string_view permission) const;
    // The user's enrollments in the course, in their stored order.
    std::vector<const Json*> enrollmentsOf(const Json& course, qint64 userId) const;

    struct Found {
        Json* item = nullptr;
        Json* course = nullptr;
    };
    Found group(qint64 id);
    Found file(qint64 id);
    Json* assignment(Json& course, qint64 id);

    // ISO 8601 UTC to the second, later than every time this returned before
    // and later than `after`.
    QString nextTimestamp(const QString& after = {});
    qint64 newFileId();
    QByteArray sign(const QByteArray& text) const;

private:
    // Users by id and by token, made again when the user list moved or
    // changed length. A hit is checked against the user itself and a miss
    // looks through them all, so a change made in place is never missed.
    struct UserIndex {
        const Json* front = nullptr;
        std::size_t size = 0;
        std::unordered_map<qint64, Json*> byId;
        std::unordered_map<std::string, Json*> byToken;
    };
    UserIndex& userIndex(Json& users);

    // A course's enrollments by user, made again when the data may have
    // changed or the list moved or changed length. It keeps only whose each
    // enrollment is: states and roles are read where they are used. A hit is
    // checked against the enrollments themselves and a miss looks through
    // them all, as with users.
    struct EnrollmentIndex {
        quint64 revision = 0;
        const Json* front = nullptr;
        std::size_t size = 0;
        std::unordered_map<qint64, std::vector<const Json*>> byUser;
    };
    const EnrollmentIndex& enrollmentIndex(const Json& course, const Json& enrollments) const;

    QByteArray secret_;
    QDateTime lastStamp_;
    UserIndex userIndex_;
    mutable std::unordered_map<qint64, EnrollmentIndex> enrollmentIndexes_; // by course id
};

// The member `key` of a stored object, or null. Stored objects are small and
// every list handler reads several members of each of thousands of them:
// this compares lengths before text, unlike Json::find with a C string.
const Json* memberOf(const Json& object, std::string_view key);
// The id of a stored object; 0 when it has none.
qint64 idOf(const Json& object, std::string_view key = "id");
// An id as stored: a number, or digits in a string; 0 for anything else.
qint64 idIn(const Json* value);
std::string textOf(const Json& object, std::string_view key);
// The array under `key`, or an empty one; never a copy.
const Json& arrayOf(const Json& object, std::string_view key);

} // namespace velmora::sandbox

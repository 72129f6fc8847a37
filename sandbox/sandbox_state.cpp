#include "sandbox_state.h"

#include "member_reader.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <algorithm>

namespace velmora::sandbox {

const Json* memberOf(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
        if (name.size() == key.size() && name == key)
            return &value;
    }
    return nullptr;
}

qint64 idOf(const Json& object, std::string_view key) {
    return idIn(memberOf(object, key));
}

qint64 idIn(const Json* value) {
    if (!value)
        return 0;
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_string())
        return QByteArray::fromStdString(value->get_ref<const std::string&>()).toLongLong();
    return 0;
}

std::string textOf(const Json& object, std::string_view key) {
    const Json* value = memberOf(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

const Json& arrayOf(const Json& object, std::string_view key) {
    static const Json empty = Json::array();
    const Json* value = memberOf(object, key);
    return value && value->is_array() ? *value : empty;
}

SandboxState::SandboxState() {
    secret_.resize(32);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret_.data()),
                                          secret_.size() / 4);
}

SandboxState::UserIndex& SandboxState::userIndex(Json& users) {
    const Json* front = users.is_array() && !users.empty() ? &users.front() : nullptr;
    if (front == userIndex_.front && users.size() == userIndex_.size)
        return userIndex_;
    userIndex_ = UserIndex{front, users.size(), {}, {}};
    if (!users.is_array())
        return userIndex_;
    for (auto& user : users) {
        userIndex_.byId.emplace(idOf(user), &user);
        if (const Json* token = memberOf(user, "token"); token && token->is_string())
            userIndex_.byToken.emplace(token->get<std::string>(), &user);
    }
    return userIndex_;
}

Json* SandboxState::user(qint64 id) {
    Json& users = data["users"];
    const UserIndex& index = userIndex(users);
    if (const auto it = index.byId.find(id); it != index.byId.end() && idOf(*it->second) == id)
        return it->second;
    for (auto& user : users) {
        if (idOf(user) == id)
            return &user;
    }
    return nullptr;
}

Json* SandboxState::userByToken(const QString& token) {
    if (token.isEmpty())
        return nullptr;
    const std::string wanted = token.toStdString();
    Json& users = data["users"];
    const UserIndex& index = userIndex(users);
    if (const auto it = index.byToken.find(wanted);
        it != index.byToken.end() && textOf(*it->second, "token") == wanted)
        return it->second;
    for (auto& user : users) {
        if (textOf(user, "token") == wanted)
            return &user;
    }
    return nullptr;
}

Json* SandboxState::course(qint64 id) {
    for (auto& course : data["courses"]) {
        if (idOf(course) == id)
            return &course;
    }
    return nullptr;
}

const Json* SandboxState::role(const std::string& label) const {
    const auto roles = data.find("roles");
    if (roles == data.end())
        return nullptr;
    for (const auto& role : *roles) {
        if (textOf(role, "label") == label)
            return &role;
    }
    return nullptr;
}

std::string SandboxState::baseType(const std::string& roleLabel) const {
    if (const Json* r = role(roleLabel)) {
        const std::string base = textOf(*r, "base_role_type");
        if (!base.empty())
            return base;
    }
    return roleLabel;
}

const SandboxState::EnrollmentIndex& SandboxState::enrollmentIndex(const Json& course,
                                                                   const Json& enrollments) const {
    EnrollmentIndex& index = enrollmentIndexes_[idOf(course)];
    const Json* front = enrollments.empty() ? nullptr : &enrollments.front();
    if (index.revision == revision && index.front == front && index.size == enrollments.size())
        return index;
    index = EnrollmentIndex{revision, front, enrollments.size(), {}};
    MemberReader userOf("user_id");
    for (const auto& enrollment : enrollments)
        index.byUser[userOf.id(enrollment)].push_back(&enrollment);
    return index;
}

std::vector<const Json*> SandboxState::enrollmentsOf(const Json& course, qint64 userId) const {
    const auto enrollments = course.find("enrollments");
    if (enrollments == course.end() || !enrollments->is_array())
        return {};
    const EnrollmentIndex& index = enrollmentIndex(course, *enrollments);
    if (const auto it = index.byUser.find(userId); it != index.byUser.end()) {
        const bool current =
            std::all_of(it->second.begin(), it->second.end(),
                        [userId](const Json* e) { return idOf(*e, "user_id") == userId; });
        if (current)
            return it->second;
    }
    std::vector<const Json*> found;
    for (const auto& enrollment : *enrollments) {
        if (idOf(enrollment, "user_id") == userId)
            found.push_back(&enrollment);
    }
    return found;
}

SandboxState::Access SandboxState::access(const Json& course, qint64 userId) const {
    Access access;
    for (const Json* enrollment : enrollmentsOf(course, userId)) {
        const Json* state = memberOf(*enrollment, "enrollment_state");
        if (!state || *state != "active")
            continue;
        access.enrolled = true;
        const std::string label = textOf(*enrollment, "role");
        const std::string base = baseType(label);
        if (base == "TeacherEnrollment" || base == "TaEnrollment" || base == "DesignerEnrollment")
            access.staff = true;
        if (const Json* r = role(label)) {
            const Json permissions = r->value("permissions", Json::object());
            access.readSis = access.readSis || permissions.value("read_sis", false);
            access.viewLogins = access.viewLogins || permissions.value("view_user_logins", false);
        }
    }
    return access;
}

bool SandboxState::grants(const Json& course, qint64 userId, std::string_view permission) const {
    for (const Json* enrollment : enrollmentsOf(course, userId)) {
        const Json* state = memberOf(*enrollment, "enrollment_state");
        if (!state || *state != "active")
            continue;
        const std::string label = textOf(*enrollment, "role");
        if (const Json* r = role(label)) {
            if (const Json* permissions = memberOf(*r, "permissions")) {
                if (const Json* granted = memberOf(*permissions, permission);
                    granted && granted->is_boolean()) {
                    if (granted->get<bool>())
                        return true;
                    continue;
                }
            }
        }
        const std::string base = baseType(label);
        if (permission.starts_with("manage_files_") &&
            (base == "TeacherEnrollment" || base == "TaEnrollment" || base == "DesignerEnrollment"))
            return true;
    }
    return false;
}

SandboxState::Found SandboxState::group(qint64 id) {
    for (auto& course : data["courses"]) {
        if (!course.contains("groups"))
            continue;
        for (auto& group : course["groups"]) {
            if (idOf(group) == id)
                return {&group, &course};
        }
    }
    return {};
}

SandboxState::Found SandboxState::file(qint64 id) {
    for (auto& course : data["courses"]) {
        if (!course.contains("files"))
            continue;
        for (auto& file : course["files"]) {
            if (idOf(file) == id)
                return {&file, &course};
        }
    }
    return {};
}

Json* SandboxState::assignment(Json& course, qint64 id) {
    if (!course.contains("assignment_groups"))
        return nullptr;
    for (auto& group : course["assignment_groups"]) {
        if (!group.contains("assignments"))
            continue;
        for (auto& assignment : group["assignments"]) {
            if (idOf(assignment) == id)
                return &assignment;
        }
    }
    return nullptr;
}

QString SandboxState::nextTimestamp(const QString& after) {
    QDateTime stamp = QDateTime::currentDateTimeUtc();
    stamp.setTime(QTime(stamp.time().hour(), stamp.time().minute(), stamp.time().second()));
    const QDateTime floor = QDateTime::fromString(after, Qt::ISODate);
    if (floor.isValid() && stamp <= floor)
        stamp = floor.toUTC().addSecs(1);
    if (lastStamp_.isValid() && stamp <= lastStamp_)
        stamp = lastStamp_.addSecs(1);
    lastStamp_ = stamp;
    return stamp.toString(Qt::ISODate);
}

qint64 SandboxState::newFileId() {
    qint64 highest = 3300000;
    for (const auto& course : data["courses"]) {
        if (!course.contains("files"))
            continue;
        for (const auto& file : course["files"])
            highest = std::max(highest, idOf(file));
    }
    for (const auto& upload : uploads)
        highest = std::max(highest, upload.second.fileId);
    return highest + 1 + QRandomGenerator::global()->bounded(6);
}

QByteArray SandboxState::sign(const QByteArray& text) const {
    return QMessageAuthenticationCode::hash(text, secret_, QCryptographicHash::Sha256).toHex();
}

} // namespace velmora::sandbox

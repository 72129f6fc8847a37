/*
 * Answers HTTP requests the way Canvas's REST API does, from JSON data held in memory. A request
 * enters at handle(), which parses the body, sends a Call through route() and, for addresses under
 * /api/v1, api(), and then adds timing and quota headers. api() picks a handler by method and path
 * before it looks at the token, and runs it with call.user set. The list handlers gather pointers
 * into the stored data, let a Pager choose the page and render only that page. Those pointers hold
 * only while the data stays put.
 */
#include "canvas_api.h"

#include "member_reader.h"
#include "pager.h"

#include <QElapsedTimer>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace velmora::sandbox {

namespace {

const char* const notFoundMessage = "The specified resource does not exist.";

HttpReply notFound() {
    return HttpReply::error(404, notFoundMessage);
}

HttpReply invalidToken() {
    HttpReply reply = HttpReply::error(401, "Invalid access token.");
    reply.setHeader("WWW-Authenticate", "Bearer realm=\"canvas-lms\"");
    return reply;
}

// Canvas answers 401, not 403, to a known caller who lacks the right. invalidToken() has the same
// status and differs in its body and its WWW-Authenticate header.
HttpReply unauthorized() {
    Json body = {
        {"status", "unauthorized"},
        {"errors", Json::array({{{"message", "user not authorized to perform that action"}}})}};
    return HttpReply::json(401, body);
}

// Matches the path against a pattern such as {"api", "v1", "courses", ":id", "files"};
// ":id" takes a decimal number, which is appended to `ids`.
bool matches(const QStringList& segments, std::initializer_list<const char*> pattern,
             std::vector<qint64>& ids) {
    // Emptied first, so that numbers from a pattern that failed halfway do not mix with those of
    // the next one tried. The lengths must be equal, so a pattern never matches just the start of
    // a longer path.
    ids.clear();
    if (segments.size() != qsizetype(pattern.size()))
        return false;
    qsizetype i = 0;
    for (const char* part : pattern) {
        const QString& segment = segments[i++];
        if (qstrcmp(part, ":id") == 0) {
            bool ok = false;
            // toLongLong() also takes a sign, so the first character is checked as well: "42"
            // matches, while "+42", "-1", "0" and "4x" do not.
            const qint64 id = segment.toLongLong(&ok);
            if (!ok || id <= 0 || !segment.front().isDigit())
                return false;
            ids.push_back(id);
        } else if (segment != QLatin1String(part)) {
            return false;
        }
    }
    return true;
}

// Canvas's answer to a DateTime parameter it cannot read; unlike most of its
// errors, "errors" is an object keyed by the parameter.
HttpReply invalidDateTime(const char* key) {
    const std::string name = key;
    Json body = {{"errors", Json::object({{name, "Invalid datetime for " + name}})}};
    return HttpReply::json(400, body);
}

// When a stored submission's time was, for comparing with a DateTime parameter;
// nothing for null or a text that is no time (SQL's "NULL > x" is not true either).
std::optional<qint64> storedMicroseconds(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>());
    if (const auto exact = isoMicroseconds(text))
        return exact;
    // Tests may store looser forms than a client may send ("2026-02-01T08:00Z").
    const QDateTime loose = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!loose.isValid())
        return std::nullopt;
    // Qt counts milliseconds here, so the value is scaled to the microseconds that the exact
    // reading gives; the two would not compare otherwise. A loose text that names no zone is read
    // as local time.
    return loose.toMSecsSinceEpoch() * 1000;
}

std::unordered_set<std::string> stringSet(const QStringList& values) {
    std::unordered_set<std::string> set;
    for (const QString& value : values)
        set.insert(value.toStdString());
    return set;
}

// Canvas's own test of whether a submission waits for a grade
// (Submission.needs_grading_conditions in app/models/submission.rb): handed
// in, not excused, and either pending review (a quiz's manual questions) or
// submitted or graded without a score or with a grade for an earlier attempt.
// A missing grade_matches_current_submission is the column's default, true.
bool needsGrading(const Json& submission) {
    const Json* type = memberOf(submission, "submission_type");
    if (!type || type->is_null())
        return false;
    const Json* excused = memberOf(submission, "excused");
    if (excused && excused->is_boolean() && excused->get<bool>())
        return false;
    const std::string state = textOf(submission, "workflow_state");
    if (state == "pending_review")
        return true;
    if (state != "submitted" && state != "graded")
        return false;
    const Json* score = memberOf(submission, "score");
    const Json* matches = memberOf(submission, "grade_matches_current_submission");
    // A graded submission with a score of 8 waits again when grade_matches_current_submission is
    // false, and does not when that member is true or missing. Without a score, missing or null,
    // it waits whatever the member says.
    return !score || score->is_null() ||
           (matches && matches->is_boolean() && !matches->get<bool>());
}

void sortById(std::vector<const Json*>& items) {
    // A list already in order costs one pass and no sort. Items with equal ids keep their stored
    // order. bookmarkedItems() searches these lists by halves, so it relies on this order.
    const auto byId = [](const Json* a, const Json* b) {
        return idOf(*a) < idOf(*b);
    };
    if (!std::is_sorted(items.begin(), items.end(), byId))
        std::stable_sort(items.begin(), items.end(), byId);
}

// The ids stand at the same positions as their items, which lets bookmarkedItems() search plain
// numbers and use the position found for the item. Code that reorders the items has to make the
// ids anew.
std::vector<qint64> idsOf(const std::vector<const Json*>& items) {
    std::vector<qint64> ids;
    ids.reserve(items.size());
    for (const Json* item : items)
        ids.push_back(idOf(*item));
    return ids;
}

// What a bookmarked page of `sorted` shows, and one more item to tell whether
// a next page follows: only those are looked at (`listed` says whether an
// item belongs to the list), so a list of many pages costs a page at a time.
template <typename Listed>
CanvasApi::SortedById bookmarkedItems(const CanvasApi::SortedById& sorted, const Pager& pager,
                                      Listed listed) {
    // upper_bound lands on the first id greater than the bookmark; without a bookmark the walk
    // starts at the top. With ids 1 to 6, two to a page and bookmark 2, it starts at 3 and stops
    // after 3, 4 and 5: the page is 3 and 4, and 5 shows that more follows. Items that `listed`
    // turns down do not count towards the page.
    std::size_t next = 0;
    if (const auto bookmark = pager.bookmarkedAfter())
        next = std::size_t(std::upper_bound(sorted.ids.begin(), sorted.ids.end(), *bookmark) -
                           sorted.ids.begin());
    CanvasApi::SortedById shown;
    for (; next < sorted.items.size() && shown.items.size() <= std::size_t(pager.perPage());
         ++next) {
        if (listed(*sorted.items[next])) {
            shown.items.push_back(sorted.items[next]);
            shown.ids.push_back(sorted.ids[next]);
        }
    }
    return shown;
}

} // namespace

CanvasApi::CanvasApi(SandboxState& state, FileStore& files)
    : state_(state)
    , files_(files)
    , json_(state)
    , folders_(state) {}

HttpReply CanvasApi::handle(const RecordedRequest& request) {
    QElapsedTimer timer;
    timer.start();
    Call call{request,
              request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts),
              QueryParams(request.query),
              {},
              nullptr};
    std::optional<FormData> form;
    // Only POST and PUT have their body parsed. One that cannot be read ends in a 400 without
    // route() being called, so no handler runs; under /api/v1 that answer still gets the headers
    // below.
    const bool withBody = request.method == "POST" || request.method == "PUT";
    if (withBody)
        form = FormData::parse(request.header("Content-Type"), request.body);
    if (form)
        call.form = *form;
    HttpReply reply = withBody && !form
                          ? HttpReply::error(400, "The request body could not be read.")
                          : route(call);

    // Only API answers carry these headers. The cost is the time taken in seconds plus 0.002, so a
    // request of 0.05 seconds costs 0.052. call.user is still null when the token was refused or
    // no handler was found, and no bucket is charged then.
    const bool api = call.segments.size() >= 2 && call.segments[0] == QLatin1String("api") &&
                     call.segments[1] == QLatin1String("v1");
    if (api) {
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        reply.setHeader("Cache-Control", "max-age=0, private, must-revalidate");
        reply.setHeader("X-Request-Context-Id",
                        QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
        reply.setHeader("X-Runtime", QByteArray::number(seconds, 'f', 6));
        addThrottleHeaders(reply, call.user, 0.002 + seconds);
    }
    return reply;
}

void CanvasApi::addThrottleHeaders(HttpReply& reply, const Json* user, double cost) {
    // What a request without a user reports; the buckets are left alone for it.
    double remaining = 700.0;
    if (user) {
        // A leaky bucket: the quota refills by 10 per second, up to 700.
        Bucket& bucket = buckets_[idOf(*user)];
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The refill is worked out when the next request comes, so no timer is needed:
        // milliseconds over 100 is 10 per second, and a bucket at 650 is at 690 four seconds later
        // and full after five. A new bucket has no valid time yet and keeps the value it was made
        // with.
        if (bucket.updated.isValid())
            bucket.remaining =
                std::min(700.0, bucket.remaining + bucket.updated.msecsTo(now) / 100.0);
        bucket.remaining -= cost;
        bucket.updated = now;
        remaining = bucket.remaining;
    }
    reply.setHeader("X-Request-Cost", QByteArray::number(cost, 'f', 6));
    reply.setHeader("X-Rate-Limit-Remaining", QByteArray::number(remaining, 'f', 3));
}

Json* CanvasApi::authenticate(const Call& call) const {
    QString token;
    // The scheme's name is compared without regard to case. The access_token parameter counts only
    // when the Authorization header is absent or blank; a header with another scheme is not made
    // up for by the parameter.
    const QByteArray authorization = call.request.header("Authorization").trimmed();
    if (authorization.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0)
        token = QString::fromLatin1(authorization.mid(7).trimmed());
    else if (authorization.isEmpty())
        token = call.params.value("access_token");
    return state_.userByToken(token);
}

HttpReply CanvasApi::route(Call& call) {
    const QStringList& s = call.segments;
    if (s.size() >= 2 && s[0] == QLatin1String("api") && s[1] == QLatin1String("v1"))
        return api(call);

    std::vector<qint64> ids;
    if (call.request.method == "GET") {
        if (matches(s, {"files", ":id", "download"}, ids))
            return download(call, ids[0]);
        // The file is found by its id alone, so its course has to be compared with the one in the
        // address: file 7 of course 1 is not found under course 2.
        if (matches(s, {"courses", ":id", "files", ":id", "download"}, ids)) {
            const auto found = state_.file(ids[1]);
            if (!found.course || idOf(*found.course) != ids[0])
                return notFound();
            return download(call, ids[1]);
        }
        if (matches(s, {"courses", ":id", "gradebook", "speed_grader"}, ids)) {
            Json* course = state_.course(ids[0]);
            if (!course)
                return notFound();
            return speedGrader(call, *course);
        }
    }
    // An address outside the API that fits no pattern, or comes with a method other than GET, gets
    // an HTML page, as a browser would expect, and not a JSON error.
    return HttpReply::text(404, "text/html; charset=utf-8",
                           "<!DOCTYPE html>\n<html><body><h1>Page Not Found</h1></body></html>\n");
}

HttpReply CanvasApi::speedGrader(const Call& call, Json& course) {
    // SpeedGrader places the student named in the address: by "anonymous_id"
    // while the assignment hides its students (a "student_id" is then not
    // read), else by "student_id". Work it cannot place opens the first
    // ungraded submission instead, and the page says whose it opened.
    const QString assignmentText = call.params.value("assignment_id");
    const Json* assignment = state_.assignment(course, assignmentText.toLongLong());
    const bool hidden = assignment && json_.anonymizesStudents(*assignment, course);
    const QString wanted = call.params.value(hidden ? "anonymous_id" : "student_id");
    const Json* opened = nullptr;
    const Json* firstUngraded = nullptr;
    // An unknown assignment makes the loop below skip each submission, so the page still opens
    // with status 200 and says "no student".
    const qint64 assignmentId = assignment ? idOf(*assignment) : 0;
    for (const Json* submission : submissionIndex(course).all.items) {
        if (!assignment || idOf(*submission, "assignment_id") != assignmentId)
            continue;
        const std::string named = hidden ? CanvasJson::anonymousId(*submission)
                                         : std::to_string(idOf(*submission, "user_id"));
        // The index runs by ascending id, so the ungraded submission remembered is the one with
        // the lowest id. The named student's work ends the search whatever its state. The loop
        // goes on past the first ungraded one because the named student may come later.
        if (!wanted.isEmpty() && named == wanted.toStdString()) {
            opened = submission;
            break;
        }
        if (!firstUngraded && textOf(*submission, "workflow_state") == "submitted")
            firstUngraded = submission;
    }
    if (!opened)
        opened = firstUngraded;
    QByteArray whom = "no student";
    if (opened)
        whom = hidden ? QByteArray("anonymous student ") +
                            QByteArray::fromStdString(CanvasJson::anonymousId(*opened))
                      : QByteArray("student ") + QByteArray::number(idOf(*opened, "user_id"));
    // The course's name and the assignment text come from the data and the address, so they are
    // escaped before they go into the HTML.
    const QByteArray page =
        "<!DOCTYPE html>\n<html><head><title>SpeedGrader</title></head><body>"
        "<h1>SpeedGrader</h1><p>" +
        QString::fromStdString(textOf(course, "name")).toHtmlEscaped().toUtf8() +
        "</p><p>Assignment " + assignmentText.toHtmlEscaped().toUtf8() + ", " +
        QString::fromUtf8(whom).toHtmlEscaped().toUtf8() + "</p></body></html>\n";
    return HttpReply::text(200, "text/html; charset=utf-8", page);
}

HttpReply CanvasApi::api(Call& call) {
    const QStringList& s = call.segments;
    const QByteArray& method = call.request.method;
    std::vector<qint64> ids;
    // Each call whose method fits refills ids through matches(), so after the test that succeeds
    // they belong to its pattern. The branches copy the numbers out, and the handlers keep those
    // copies.
    const auto is = [&](const char* m, std::initializer_list<const char*> pattern) {
        return method == m && matches(s, pattern, ids);
    };
    // Runs `handler` for a course the caller is enrolled in (staff only when asked).
    const auto inCourse = [this, &call](qint64 id, bool staffOnly,
                                        const std::function<HttpReply(Json&)>& handler) {
        // call.user is dereferenced here, so this may run only from a handler, after the token has
        // been checked. An unknown course gives 404 before enrollment is looked at; a known course
        // the caller is not enrolled in gives 401.
        Json* course = state_.course(id);
        if (!course)
            return notFound();
        const auto access = state_.access(*course, idOf(*call.user));
        if (!access.enrolled || (staffOnly && !access.staff))
            return unauthorized();
        return handler(*course);
    };

    // The chain below only chooses; no handler runs until the end of the function. The references
    // the lambdas capture stay valid because the handler is called before this function returns.
    std::function<HttpReply()> handler;
    if (is("GET", {"api", "v1", "users", "self"})) {
        handler = [&] {
            return self(call);
        };
    } else if (is("GET", {"api", "v1", "users", ":id"})) {
        const qint64 id = ids[0];
        handler = [&, id] {
            // Only the caller's own profile is shown: an unknown id gives 404, another existing
            // user 401.
            if (!state_.user(id))
                return notFound();
            return id == idOf(*call.user) ? self(call) : unauthorized();
        };
    } else if (is("GET", {"api", "v1", "courses"})) {
        handler = [&] {
            return courses(call);
        };
    } else if (is("GET", {"api", "v1", "courses", ":id"})) {
        const qint64 id = ids[0];
        handler = [&, id] {
            return inCourse(id, false, [&](Json& c) { return course(call, c); });
        };
    } else if (is("GET", {"api", "v1", "courses", ":id", "enrollments"})) {
        const qint64 id = ids[0];
        handler = [&, id] {
            return inCourse(id, false, [&](Json& c) { return enrollments(call, c); });
        };
    } else if (is("GET", {"api", "v1", "courses", ":id", "sections"})) {
        const qint64 id = ids[0];
        handler = [&, id] {
            return inCourse(id, false, [&](Json& c) { return sections(call, c); });
        };
    } else if (is("GET", {"api", "v1", "courses", ":id", "groups"})) {
        const qint64 id = ids[0];
        handler = [&, id] {
            return inCourse(id, false, [&](Json& c) { return groups(call, c); });
        };
    } else if (is("GET", {"api", "v1", "groups", ":id", "memberships"})) {
        const qint64 id = ids[0];
        handler = [&, id] {
            // The address names no course, so the group's own course decides whether the caller is
            // enrolled.
            const auto found = state_.group(id);
            if (!found.item)
                return notFound();
            return inCourse(idOf(*found.course), false,
                            [&](Json&) { return memberships(call, *found.item); });
        };
    } else if (is("GET", {"api", "v1", "courses", ":id", "assignment_groups"})) {
        const qint64 id = ids[0];
        handler = [&, id] {
            return inCourse(id, false, [&](Json& c) { return assignmentGroups(call, c); });
        };
    } else if (is("GET", {"api", "v1", "courses", ":id", "students", "submissions"})) {
        const qint64 id = ids[0];
        handler = [&, id] {
            return inCourse(id, false, [&](Json& c) { return submissions(call, c); });
        };
    } else if (is("GET", {"api", "v1", "courses", ":id", "files"})) {
        const qint64 id = ids[0];
        handler = [&, id] {
            return inCourse(id, false, [&](Json& c) { return files(call, c); });
        };
    } else if (is("POST", {"api", "v1", "courses", ":id", "files"})) {
        const qint64 id = ids[0];
        handler = [&, id] {
            return inCourse(id, false, [&](Json& c) {
                if (!state_.grants(c, idOf(*call.user), "manage_files_add"))
                    return unauthorized();
                // Upload fields may come in the address as well as in the body. They are added to
                // a copy, after the body's fields, and call.form stays as it was parsed.
                FormData fields = call.form;
                for (const auto& [key, value] : call.request.query.queryItems(QUrl::FullyDecoded))
                    fields.parts.append({key, {}, {}, value.toUtf8(), false});
                return files_.beginUpload(c, *call.user, fields);
            });
        };
    } else if (is("PUT", {"api", "v1", "files", ":id"})) {
        const qint64 id = ids[0];
        handler = [&, id] {
            return updateFile(call, id);
        };
    } else if ((method == "GET" || method == "POST" || method == "PUT") && s.size() >= 4 &&
               s[2] == QLatin1String("folders")) {
        // /api/v1/folders/:id (GET, PUT) and /api/v1/folders/:id/folders (POST)
        bool ok = false;
        const qint64 id = s[3].toLongLong(&ok);
        const bool nested = s.size() == 5 && s[4] == QLatin1String("folders");
        // With four segments GET and PUT pass; with five ending in "folders" only POST does.
        // Anything else leaves the handler empty and ends in the 404 below, for example POST
        // /api/v1/folders/7 or GET /api/v1/folders/7/folders.
        if (ok && id > 0 && ((s.size() == 4 && method != "POST") || (nested && method == "POST"))) {
            handler = [&, id, nested] {
                const auto found = folders_.find(id);
                if (!found.item)
                    return notFound();
                return inCourse(idOf(*found.course), false, [&](Json& c) {
                    if (nested)
                        return createFolder(call, c, found.item);
                    return method == "PUT" ? updateFolder(call, c, *found.item)
                                           : folder(call, c, *found.item);
                });
            };
        }
    } else if (s.size() >= 5 && s[2] == QLatin1String("courses") &&
               s[4] == QLatin1String("folders")) {
        // /api/v1/courses/:id/folders (POST), .../folders/root, .../folders/:id,
        // .../folders/by_path/*path
        bool ok = false;
        const qint64 courseId = s[3].toLongLong(&ok);
        if (ok && courseId > 0) {
            // What follows "folders" tells the forms apart: nothing for making a folder, "by_path"
            // with names, or a single word. "by_path" is tested before the single word, so on its
            // own it is a path without names and not a folder id.
            const QStringList rest = s.mid(5);
            if (method == "POST" && rest.isEmpty()) {
                handler = [&, courseId] {
                    return inCourse(courseId, false,
                                    [&](Json& c) { return createFolder(call, c, nullptr); });
                };
            } else if (method == "GET" && !rest.isEmpty() &&
                       rest.front() == QLatin1String("by_path")) {
                handler = [&, courseId, rest] {
                    return inCourse(courseId, false, [&](Json& c) {
                        QStringList path;
                        // Each name is decoded after the path was split, so a slash that appears
                        // only by decoding stays inside its name.
                        for (const QString& name : rest.mid(1))
                            path << QUrl::fromPercentEncoding(name.toUtf8());
                        return folderByPath(call, c, path);
                    });
                };
            } else if (method == "GET" && rest.size() == 1) {
                handler = [&, courseId, rest] {
                    return inCourse(courseId, false, [&](Json& c) {
                        // "root" is the one word allowed in place of a number; other words give
                        // 404. The lookup is limited to this course, so another course's folder id
                        // is not found here either.
                        if (rest.front() == QLatin1String("root"))
                            return folder(call, c, folders_.root(c));
                        bool isId = false;
                        const qint64 id = rest.front().toLongLong(&isId);
                        Json* found = isId ? folders_.find(c, id) : nullptr;
                        return found ? folder(call, c, *found) : notFound();
                    });
                };
            }
        }
    } else if (is("GET", {"api", "v1", "files", ":id"})) {
        const qint64 id = ids[0];
        handler = [&, id] {
            return file(call, id);
        };
    } else if (is("GET", {"api", "v1", "courses", ":id", "files", ":id"})) {
        const qint64 courseId = ids[0];
        const qint64 id = ids[1];
        handler = [&, courseId, id] {
            const auto found = state_.file(id);
            if (!found.course || idOf(*found.course) != courseId)
                return notFound();
            return file(call, id);
        };
    } else if (is("GET", {"api", "v1", "files", ":id", "create_success"}) ||
               is("POST", {"api", "v1", "files", ":id", "create_success"})) {
        const qint64 id = ids[0];
        handler = [&, id] {
            return files_.confirmUpload(id, call.params.value("uuid"), *call.user);
        };
    }
    // An unknown address gives 404 with or without a token, since the token is read only from here
    // on. The handlers dereference call.user, so the check has to stand between choosing the
    // handler and running it.
    if (!handler)
        return notFound();
    call.user = authenticate(call);
    if (!call.user)
        return invalidToken();
    // A token of a scoped developer key without "Allow Include Parameters":
    // Canvas ignores "include" and "includes".
    if (const Json* allowed = memberOf(*call.user, "token_allows_includes");
        allowed && allowed->is_boolean() && !allowed->get<bool>()) {
        // This has to happen before the handler runs, as the handlers read "include" themselves.
        // Only a stored false turns it off; a user without the member keeps the parameter.
        call.params.remove(QStringLiteral("include"));
        call.params.remove(QStringLiteral("includes"));
    }
    return handler();
}

HttpReply CanvasApi::download(Call& call, qint64 fileId) {
    const auto found = state_.file(fileId);
    if (!found.item)
        return notFound();
    // The verifier in the file's "url" stands in for a login.
    const QString verifier = call.params.value("verifier");
    // The right verifier leads straight to the redirect. Otherwise the token, the enrollment and
    // the lock are checked in turn. The two 401 answers differ by whether an Authorization header
    // was sent: without one the body asks for a login, with one it calls the token invalid.
    if (verifier.isEmpty() || verifier.toStdString() != textOf(*found.item, "uuid")) {
        call.user = authenticate(call);
        if (!call.user) {
            if (!call.request.hasHeader("Authorization"))
                return HttpReply::json(401,
                                       {{"status", "unauthenticated"},
                                        {"errors", Json::array({{{"message", "user authorization "
                                                                             "required"}}})}});
            return invalidToken();
        }
        const qint64 userId = idOf(*call.user);
        if (!state_.access(*found.course, userId).enrolled)
            return unauthorized();
        // Only the file's own verifier gets past a lock; a student's login does not.
        if (fileView(*found.course, *found.item, userId).lockedForUser)
            return HttpReply::text(403, "text/html; charset=utf-8",
                                   "<!DOCTYPE html>\n<html><body><h1>Locked</h1>"
                                   "<p>This file is currently locked.</p></body></html>\n");
    }
    return HttpReply::redirect(302, files_.downloadUrl(*found.item));
}

HttpReply CanvasApi::page(const Json& items, const QByteArray& link) {
    HttpReply reply = HttpReply::json(200, items);
    reply.setHeader("Link", link);
    return reply;
}

QString CanvasApi::listUrl(const Call& call) const {
    // The address without its query, as the base of the links to other pages; the Pager gets the
    // parameters separately.
    return QStringLiteral("https://") + state_.canvasHost + call.request.path;
}

HttpReply CanvasApi::self(Call& call) {
    return HttpReply::json(200, json_.self(*call.user));
}

HttpReply CanvasApi::courses(Call& call) {
    const qint64 userId = idOf(*call.user);
    const QString type = call.params.value("enrollment_type");
    const QString stateFilter = call.params.value("enrollment_state");
    // Without a filter, or with one not named below, active and invited enrollments count.
    std::unordered_set<std::string> states = {"active", "invited"};
    if (stateFilter == QLatin1String("active"))
        states = {"active"};
    else if (stateFilter == QLatin1String("invited_or_pending"))
        states = {"invited"};
    else if (stateFilter == QLatin1String("completed"))
        states = {"completed"};

    std::vector<const Json*> listed;
    for (const auto& course : arrayOf(state_.data, "courses")) {
        if (textOf(course, "workflow_state") == "deleted")
            continue;
        // A course is listed once, by the first of the caller's enrollments that passes both
        // filters. Without the break, someone who is teacher and student in the same course would
        // see it twice. The type is compared in its short form, which is worked out from the
        // role's base type.
        for (const auto& enrollment : arrayOf(course, "enrollments")) {
            if (idOf(enrollment, "user_id") != userId ||
                !states.count(textOf(enrollment, "enrollment_state")))
                continue;
            const std::string shortType =
                CanvasJson::shortType(state_.baseType(textOf(enrollment, "role")));
            if (!type.isEmpty() && type.toStdString() != shortType)
                continue;
            listed.push_back(&course);
            break;
        }
    }
    const Pager pager(call.params, listUrl(call));
    // The pager needs the length of the whole list, but only the page's slice is turned into JSON.
    const Pager::Page page = pager.numbered(listed.size());
    Json items = Json::array();
    for (std::size_t i = page.begin; i < page.end; ++i)
        items.push_back(json_.course(*listed[i], userId));
    return this->page(items, page.link);
}

HttpReply CanvasApi::course(Call& call, Json& course) {
    return HttpReply::json(200, json_.course(course, idOf(*call.user)));
}

HttpReply CanvasApi::enrollments(Call& call, Json& course) {
    const auto viewer = state_.access(course, idOf(*call.user));
    const auto types = stringSet(call.params.list("type"));
    const auto roles = stringSet(call.params.list("role"));
    auto states = stringSet(call.params.list("state"));
    if (states.empty())
        states = {"active", "invited"};
    const QString userFilter = call.params.value("user_id");
    const bool withGroupIds = call.params.list("include").contains(QLatin1String("group_ids"));

    MemberReader roleOf("role"), stateOf("enrollment_state"), userOf("user_id");
    // Keeps each role's base type, so that state_.baseType() is asked once per role. The keys are
    // views and not copies, so the text they point to has to stay as it is while the map is used.
    std::unordered_map<std::string_view, std::string> baseTypes;
    const auto listed = [&](const Json& enrollment) {
        const std::string_view role = roleOf.text(enrollment);
        if (!states.count(std::string(stateOf.text(enrollment))) ||
            (!roles.empty() && !roles.count(std::string(role))) ||
            (!userFilter.isEmpty() && userFilter.toLongLong() != userOf.id(enrollment)))
            return false;
        if (types.empty())
            return true;
        auto type = baseTypes.find(role);
        if (type == baseTypes.end())
            type = baseTypes.emplace(role, state_.baseType(std::string(role))).first;
        return types.count(type->second) > 0;
    };
    SortedById candidates;
    for (const auto& enrollment : arrayOf(course, "enrollments"))
        candidates.items.push_back(&enrollment);
    sortById(candidates.items);
    candidates.ids = idsOf(candidates.items);
    const Pager pager(call.params, listUrl(call));
    // The filter runs inside bookmarkedItems(), which stops one item past the page, so a large
    // course is not filtered to its end for the first page. From here on the page's positions
    // count in `shown` and not in `candidates`.
    const SortedById shownItems = bookmarkedItems(candidates, pager, listed);
    const std::vector<const Json*>& shown = shownItems.items;
    const Pager::Page page = pager.bookmarked(shownItems.ids);
    // Groups are looked up for the page's users only, so this set is filled once the page is
    // known. Without the include the loop ends at its first test and the index stays empty.
    std::unordered_set<qint64> pageUsers;
    for (std::size_t i = page.begin; withGroupIds && i < page.end; ++i)
        pageUsers.insert(userOf.id(*shown[i]));
    const CanvasJson::GroupIndex groupIds =
        withGroupIds ? CanvasJson::groupIndex(course, &pageUsers) : CanvasJson::GroupIndex();
    Json items = Json::array();
    for (std::size_t i = page.begin; i < page.end; ++i)
        items.push_back(
            json_.enrollment(*shown[i], course, viewer, withGroupIds ? &groupIds : nullptr));
    return this->page(items, page.link);
}

HttpReply CanvasApi::sections(Call& call, Json& course) {
    // The course's active sections by id; "total_students" counts the users
    // with a live student enrollment in each (CourseSection#students).
    std::vector<const Json*> listed;
    for (const auto& section : arrayOf(course, "sections"))
        if (textOf(section, "workflow_state") != "deleted")
            listed.push_back(&section);
    sortById(listed);
    const Pager pager(call.params, listUrl(call));
    const Pager::Page page = pager.numbered(listed.size());
    const bool withTotals = call.params.list("include").contains(QLatin1String("total_students"));
    // Sets of user ids, so that someone with two student enrollments in a section counts once.
    std::unordered_map<qint64, std::unordered_set<qint64>> students;
    if (withTotals) {
        static const std::unordered_set<std::string> gone{"deleted", "completed", "rejected",
                                                          "inactive"};
        for (const auto& enrollment : arrayOf(course, "enrollments")) {
            if (gone.count(textOf(enrollment, "enrollment_state")) ||
                state_.baseType(textOf(enrollment, "role")) != "StudentEnrollment")
                continue;
            students[idOf(enrollment, "course_section_id")].insert(idOf(enrollment, "user_id"));
        }
    }
    const auto viewer = state_.access(course, idOf(*call.user));
    Json items = Json::array();
    for (std::size_t i = page.begin; i < page.end; ++i) {
        // Left empty, the total says that it was not asked for. A section without students has no
        // entry in the map and gets 0 instead, so the two cases stay apart.
        std::optional<qint64> total;
        if (withTotals) {
            const auto found = students.find(idOf(*listed[i]));
            total = found == students.end() ? 0 : qint64(found->second.size());
        }
        items.push_back(json_.section(*listed[i], course, viewer, total));
    }
    return this->page(items, page.link);
}

HttpReply CanvasApi::groups(Call& call, Json& course) {
    const Json& all = arrayOf(course, "groups");
    const Pager pager(call.params, listUrl(call));
    // Groups are listed in their stored order with nothing filtered out, so a position in the page
    // is also a position in `all`.
    const Pager::Page page = pager.numbered(all.size());
    const bool withUsers = call.params.list("include").contains(QLatin1String("users"));
    const bool withCategory =
        call.params.list("include").contains(QLatin1String("group_category"));
    const auto viewer = state_.access(course, idOf(*call.user));
    Json items = Json::array();
    for (std::size_t i = page.begin; i < page.end; ++i) {
        Json item;
        if (withUsers) {
            const Json users = json_.groupUsers(all[i], course, viewer);
            item = json_.group(all[i], course, &users);
        } else {
            item = json_.group(all[i], course);
        }
        if (withCategory)
            item["group_category"] = json_.groupCategory(all[i], course);
        items.push_back(std::move(item));
    }
    return this->page(items, page.link);
}

HttpReply CanvasApi::memberships(Call& call, Json& group) {
    // Deleted memberships are never listed; "filter_states" narrows the rest.
    static const std::unordered_set<std::string> listable{"accepted", "invited", "requested"};
    const auto states = stringSet(call.params.list("filter_states"));
    const Json& members = arrayOf(group, "members");
    // Each member keeps its position in the full list, because membership() takes it along with
    // the member. With the first of three deleted, the two that are listed go with positions 1 and
    // 2, not 0 and 1.
    std::vector<std::pair<const Json*, std::size_t>> listed;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Json& member = members[i];
        // A member that is not an object, or that names no state, counts as accepted.
        const std::string state = member.is_object() ? member.value("workflow_state", "accepted")
                                                     : std::string("accepted");
        if (listable.count(state) && (states.empty() || states.count(state)))
            listed.emplace_back(&member, i);
    }
    const Pager pager(call.params, listUrl(call));
    const Pager::Page page = pager.numbered(listed.size());
    Json items = Json::array();
    for (std::size_t i = page.begin; i < page.end; ++i)
        items.push_back(json_.membership(*listed[i].first, listed[i].second, group));
    return this->page(items, page.link);
}

HttpReply CanvasApi::assignmentGroups(Call& call, Json& course) {
    const auto viewer = state_.access(course, idOf(*call.user));
    const bool withAssignments = call.params.list("include").contains(QLatin1String("assignments"));
    std::vector<const Json*> listed;
    for (const auto& group : arrayOf(course, "assignment_groups"))
        listed.push_back(&group);
    // A group without a position sorts as 0, and groups with equal positions keep their stored
    // order.
    std::stable_sort(listed.begin(), listed.end(), [](const Json* a, const Json* b) {
        return a->value("position", 0) < b->value("position", 0);
    });
    // Work waiting for a grade, counted as Canvas counts it for staff who see
    // the whole course (Assignments::NeedsGradingCountQuery#manual_count): of
    // students whose enrollment is active, by Submission's own rule.
    std::unordered_map<qint64, int> waiting;
    if (viewer.staff && withAssignments) {
        // Remembers the answer for each student, so that someone with work waiting in 40
        // assignments has their enrollments looked through once. One active student enrollment is
        // enough, whatever other enrollments they hold.
        std::unordered_map<qint64, bool> active;
        const auto activeStudent = [&](qint64 userId) {
            auto known = active.find(userId);
            if (known == active.end()) {
                bool found = false;
                for (const Json* enrollment : state_.enrollmentsOf(course, userId))
                    found = found || (textOf(*enrollment, "enrollment_state") == "active" &&
                                      state_.baseType(textOf(*enrollment, "role")) ==
                                          "StudentEnrollment");
                known = active.emplace(userId, found).first;
            }
            return known->second;
        };
        for (const auto& submission : arrayOf(course, "submissions")) {
            // The submission's own test comes first, so students with nothing waiting are not
            // looked up at all.
            if (needsGrading(submission) && activeStudent(idOf(submission, "user_id")))
                ++waiting[idOf(submission, "assignment_id")];
        }
    }
    const Pager pager(call.params, listUrl(call));
    const Pager::Page page = pager.numbered(listed.size());
    Json items = Json::array();
    for (std::size_t i = page.begin; i < page.end; ++i)
        items.push_back(json_.assignmentGroup(*listed[i], course, withAssignments,
                                              viewer.staff ? &waiting : nullptr));
    return this->page(items, page.link);
}

HttpReply CanvasApi::submissions(Call& call, Json& course) {
    const qint64 userId = idOf(*call.user);
    const auto viewer = state_.access(course, userId);
    const QStringList studentIds = call.params.list("student_ids");

    // Whose work is asked for: "all" students, some, or (nothing named) the caller's own.
    // For "all", each author is looked up as their work comes to be listed.
    std::unordered_set<qint64> students;
    // "all" anywhere in the list outweighs ids named beside it. The set of students then stays
    // empty, so the filter below has to ask allStudents before it looks into the set.
    const bool allStudents = studentIds.contains(QLatin1String("all"));
    if (allStudents) {
        if (!viewer.staff)
            return unauthorized();
    } else if (!studentIds.isEmpty()) {
        for (const QString& id : studentIds) {
            // A caller who is not staff may name only themselves: one other id refuses the whole
            // request and is not just dropped from the list.
            if (!viewer.staff && id.toLongLong() != userId)
                return unauthorized();
            students.insert(id.toLongLong());
        }
    } else {
        students.insert(userId);
    }
    std::unordered_set<qint64> assignmentIds;
    for (const QString& id : call.params.list("assignment_ids"))
        assignmentIds.insert(id.toLongLong());
    // One state or several ("workflow_state[]=submitted&workflow_state[]=pending_review"):
    // Canvas hands the parameter to `where`, which takes either.
    const auto workflowStates = stringSet(call.params.list("workflow_state"));
    // Whose enrollments count: by default every student enrollment not deleted
    // (Course#all_student_enrollments); "enrollment_state" narrows that to active
    // or concluded ones. Enrollments here have no dates of their own, so the
    // state by date is the stored state.
    const QString enrollmentState = call.params.value("enrollment_state").trimmed();
    if (!enrollmentState.isEmpty() && enrollmentState != QLatin1String("active") &&
        enrollmentState != QLatin1String("concluded"))
        return HttpReply::json(400, Json{{"error", "invalid enrollment_state"}});
    // The parameter says "concluded" where the stored state is "completed". The view stays empty
    // when nothing was asked for, and isStudent() then turns away deleted enrollments only.
    const std::string_view wantedEnrollment =
        enrollmentState.isEmpty() ? std::string_view()
        : enrollmentState == QLatin1String("active") ? std::string_view("active")
                                                      : std::string_view("completed");
    // Only submitted (graded) strictly after these; a blank value asks for nothing.
    // Canvas reads them after deciding whose work may be seen, so a student asking
    // for everyone hears "unauthorized" whatever the dates say.
    std::optional<qint64> submittedSince;
    std::optional<qint64> gradedSince;
    // The pairs hold pointers, so the loop fills the two optionals above. One left empty, after a
    // blank or absent value, sets no bound; an unreadable value is answered with the name of its
    // own parameter.
    for (const auto& [key, since] :
         {std::pair{"submitted_since", &submittedSince}, std::pair{"graded_since", &gradedSince}}) {
        const QString text = call.params.value(QLatin1String(key));
        if (text.trimmed().isEmpty())
            continue;
        *since = isoMicroseconds(text);
        if (!*since)
            return invalidDateTime(key);
    }
    const auto after = [](const Json& submission, const char* key,
                          const std::optional<qint64>& since) {
        // Without a bound anything passes. With one, a submission that has no readable time is
        // left out, and so is one exactly at the bound: for 08:00:00 a time of 08:00:00 fails and
        // 08:00:00.000001 passes.
        if (!since)
            return true;
        const auto at = storedMicroseconds(submission, key);
        return at && *at > *since;
    };

    // A list asked per assignment looks at that assignment's submissions only.
    const SubmissionIndex& index = submissionIndex(course);
    SortedById asked;
    // Starts at the empty list, so asking for a single assignment that has no submissions lists
    // nothing and not the whole course.
    const SortedById* candidates = &asked;
    if (assignmentIds.empty()) {
        candidates = &index.all;
    } else if (assignmentIds.size() == 1) {
        const auto it = index.byAssignment.find(*assignmentIds.begin());
        if (it != index.byAssignment.end())
            candidates = &it->second;
    } else {
        // Each assignment's list is in order, but joined they need not be: 1, 4 and 2, 3 give 1,
        // 4, 2, 3. The bookmark search needs ascending ids, so the joined list is sorted, and its
        // ids are made after that.
        for (const qint64 id : assignmentIds) {
            const auto it = index.byAssignment.find(id);
            if (it != index.byAssignment.end())
                asked.items.insert(asked.items.end(), it->second.items.begin(),
                                   it->second.items.end());
        }
        sortById(asked.items);
        asked.ids = idsOf(asked.items);
    }
    MemberReader userOf("user_id"), stateOf("workflow_state");
    MemberReader enrollmentStateOf("enrollment_state"), roleOf("role");
    std::unordered_map<std::string_view, bool> studentRoles;
    // Whether an author holds a student enrollment of the kind asked for.
    std::unordered_map<qint64, bool> authors;
    const auto isStudent = [&](qint64 author) {
        // One fitting enrollment is enough, so the search ends at the first. Each role's answer is
        // kept in studentRoles, whose keys are views: the role texts have to stay unchanged until
        // the list is made.
        for (const Json* enrollment : state_.enrollmentsOf(course, author)) {
            const std::string_view state = enrollmentStateOf.text(*enrollment);
            if (state == "deleted" || (!wantedEnrollment.empty() && state != wantedEnrollment))
                continue;
            const std::string_view role = roleOf.text(*enrollment);
            auto known = studentRoles.find(role);
            if (known == studentRoles.end())
                known =
                    studentRoles
                        .emplace(role, state_.baseType(std::string(role)) == "StudentEnrollment")
                        .first;
            if (known->second)
                return true;
        }
        return false;
    };
    const auto listed = [&](const Json& submission) {
        const qint64 author = userOf.id(submission);
        if (!allStudents && !students.count(author))
            return false;
        // Students named by id are not checked for an enrollment unless enrollment_state was
        // given. The answer for an author is kept for this request, so a student with 40
        // submissions is looked up once; it cannot outlive the request, since it depends on the
        // enrollment_state asked for.
        if (allStudents || !wantedEnrollment.empty()) {
            auto known = authors.find(author);
            if (known == authors.end())
                known = authors.emplace(author, isStudent(author)).first;
            if (!known->second)
                return false;
        }
        return (workflowStates.empty() ||
                workflowStates.count(std::string(stateOf.text(submission)))) &&
               after(submission, "submitted_at", submittedSince) &&
               after(submission, "graded_at", gradedSince);
    };
    const Pager pager(call.params, listUrl(call));
    const SortedById shownItems = bookmarkedItems(*candidates, pager, listed);
    const std::vector<const Json*>& shown = shownItems.items;
    const Pager::Page page = pager.bookmarked(shownItems.ids);

    const QStringList include = call.params.list("include");
    CanvasJson::SubmissionIncludes includes;
    includes.group = include.contains(QLatin1String("group"));
    includes.assignment = include.contains(QLatin1String("assignment"));
    includes.user = include.contains(QLatin1String("user"));
    includes.comments = include.contains(QLatin1String("submission_comments"));
    // Canvas passes the request's parameters through: any value turns it on.
    includes.anonymizeUserId = call.params.has(QStringLiteral("anonymize_user_id"));
    std::unordered_map<qint64, const Json*> assignments;
    for (const auto& group : arrayOf(course, "assignment_groups")) {
        for (const auto& assignment : arrayOf(group, "assignments"))
            assignments[idOf(assignment)] = &assignment;
    }
    std::vector<const Json*> pageAssignments;
    MemberReader assignmentOf("assignment_id");
    for (std::size_t i = page.begin; i < page.end; ++i) {
        // A submission whose assignment is not in the course gets null and is not skipped, so that
        // pageAssignments[i - page.begin] stays in step with shown[i].
        const auto it = assignments.find(assignmentOf.id(*shown[i]));
        pageAssignments.push_back(it != assignments.end() ? it->second : nullptr);
    }
    // Only group work names a group: the groups are looked through for the
    // authors of that alone.
    std::unordered_set<qint64> pageUsers;
    for (std::size_t i = page.begin; includes.group && i < page.end; ++i) {
        const Json* assignment = pageAssignments[i - page.begin];
        if (assignment && idOf(*assignment, "group_category_id") != 0)
            pageUsers.insert(userOf.id(*shown[i]));
    }
    const CanvasJson::GroupIndex groups =
        pageUsers.empty() ? CanvasJson::GroupIndex() : CanvasJson::groupIndex(course, &pageUsers);
    // The array is put together as text, with each submission appended to one buffer, so no Json
    // is built for the page first. The reserve is only an estimate; a longer page makes the string
    // grow.
    std::string body = "[";
    body.reserve(1536 * (page.end - page.begin));
    for (std::size_t i = page.begin; i < page.end; ++i) {
        if (i > page.begin)
            body += ',';
        json_.appendSubmission(body, *shown[i], course, pageAssignments[i - page.begin], groups,
                               includes, viewer);
    }
    body += ']';
    HttpReply reply =
        HttpReply::text(200, "application/json; charset=utf-8", QByteArray::fromStdString(body));
    // page() takes a Json, which does not exist here, so the header is set directly.
    reply.setHeader("Link", page.link);
    return reply;
}

// Gives the course's submissions in id order, all together and by assignment, and builds the lists
// anew only when they no longer fit the data. They hold pointers into the stored array, and the
// caller gets a reference to the kept index, so neither may be used once the submissions have
// changed.
const CanvasApi::SubmissionIndex& CanvasApi::submissionIndex(const Json& course) {
    const Json& submissions = arrayOf(course, "submissions");
    const Json* first = submissions.empty() ? nullptr : &submissions.front();
    SubmissionIndex& index = submissionIndexes_[idOf(course)];
    // The three signs cover different changes. An array moved in memory has another first address,
    // and one that grew or shrank another size. An id or assignment_id changed in place shows in
    // neither, only in the revision.
    if (index.revision == state_.revision && index.first == first &&
        index.size == submissions.size())
        return index;
    index = SubmissionIndex{state_.revision, first, submissions.size(), {}, {}};
    for (const auto& submission : submissions)
        index.all.items.push_back(&submission);
    sortById(index.all.items);
    MemberReader idOfItem("id"), assignmentOf("assignment_id");
    // Walking the sorted list fills the lists by assignment in id order too, so they need no sort
    // of their own before a bookmark search.
    for (const Json* submission : index.all.items) {
        const qint64 id = idOfItem.id(*submission);
        index.all.ids.push_back(id);
        SortedById& ofAssignment = index.byAssignment[assignmentOf.id(*submission)];
        ofAssignment.items.push_back(submission);
        ofAssignment.ids.push_back(id);
    }
    return index;
}

HttpReply CanvasApi::files(Call& call, Json& course) {
    const QString searchTerm = call.params.value("search_term");
    // A blank term means no search, while a single character is refused: "a" gives 400 and "ab"
    // searches.
    if (!searchTerm.trimmed().isEmpty() && searchTerm.size() < 2) {
        Json body = {{"errors", Json::array({{{"field", "search_term"},
                                              {"code", "invalid"},
                                              {"message", "2 or more characters is required"}}})}};
        return HttpReply::json(400, body);
    }
    const QStringList contentTypes = call.params.list("content_types");
    const QStringList excluded = call.params.list("exclude_content_types");
    const auto typeMatches = [](const QString& type, const QStringList& patterns) {
        // A pattern is a whole type or the part before the slash: "image" takes "image/png" but
        // not "imagex/png", and "text/html" also takes "text/html;charset=utf-8". The separator is
        // part of the test, since a bare prefix would match too much.
        for (const QString& pattern : patterns) {
            if (type == pattern || type.startsWith(pattern + QLatin1Char('/')) ||
                type.startsWith(pattern + QLatin1Char(';')))
                return true;
        }
        return false;
    };

    // Those who cannot see hidden files see neither hidden nor locked ones,
    // nor what a hidden or locked folder holds.
    const qint64 viewerId = idOf(*call.user);
    const bool seesAll = canViewHidden(course, viewerId);
    folders_.root(course); // before pointers into the course are taken
    std::vector<const Json*> listed;
    for (const auto& file : arrayOf(course, "files")) {
        if (!seesAll && (folders_.fileLocked(course, file) || folders_.fileHidden(course, file)))
            continue;
        const QString type = CanvasJson::fileContentType(file);
        const QString name = QString::fromStdString(textOf(file, "display_name"));
        // The exclusion is tested on its own, so a type named in both lists is left out.
        if ((!contentTypes.isEmpty() && !typeMatches(type, contentTypes)) ||
            typeMatches(type, excluded) ||
            (!searchTerm.trimmed().isEmpty() && !name.contains(searchTerm, Qt::CaseInsensitive)))
            continue;
        listed.push_back(&file);
    }
    // Sorted by name unless asked otherwise; names compare without regard to case.
    const QString sort = call.params.value("sort");
    const bool descending = call.params.value("order") == QLatin1String("desc");
    const auto key = [&sort](const Json* file) -> QString {
        if (sort == QLatin1String("updated_at") || sort == QLatin1String("created_at"))
            return QString::fromStdString(
                textOf(*file, sort == QLatin1String("updated_at") ? "updated_at" : "created_at"));
        // Keys are compared as text, so sizes are padded with zeros to 12 digits: 90 becomes
        // 000000000090 and sorts before 000000001000, whereas plain "90" would come after "1000".
        if (sort == QLatin1String("size"))
            return QString::number(CanvasJson::fileContent(*file).size()).rightJustified(12, u'0');
        if (sort == QLatin1String("content_type"))
            return CanvasJson::fileContentType(*file);
        return QString::fromStdString(textOf(*file, "display_name")).toLower();
    };
    std::stable_sort(listed.begin(), listed.end(), [&](const Json* a, const Json* b) {
        // Equal keys fall back on the id, in the same direction, so two files of the same name
        // have a fixed order. Each page is cut from a list sorted anew, and without that order a
        // file could change pages between requests.
        const int order = key(a).compare(key(b));
        if (order != 0)
            return descending ? order > 0 : order < 0;
        return descending ? idOf(*a) > idOf(*b) : idOf(*a) < idOf(*b);
    });
    const Pager pager(call.params, listUrl(call));
    const Pager::Page page = pager.numbered(listed.size());
    Json items = Json::array();
    for (std::size_t i = page.begin; i < page.end; ++i)
        items.push_back(json_.file(*listed[i], fileView(course, *listed[i], viewerId)));
    return this->page(items, page.link);
}

HttpReply CanvasApi::file(Call& call, qint64 fileId) {
    const auto found = state_.file(fileId);
    if (!found.item)
        return notFound();
    const qint64 userId = idOf(*call.user);
    // Being enrolled is enough to read about a file. A lock does not refuse the request here, as
    // it does in download(); it goes into the view that json_.file() is given.
    if (!state_.access(*found.course, userId).enrolled)
        return unauthorized();
    return HttpReply::json(200,
                           json_.file(*found.item, fileView(*found.course, *found.item, userId)));
}

bool CanvasApi::canViewHidden(const Json& course, qint64 userId) const {
    // Canvas's read_as_admin and the file rights; staff roles hold them.
    return state_.access(course, userId).staff ||
           state_.grants(course, userId, "manage_files_add") ||
           state_.grants(course, userId, "manage_files_edit") ||
           state_.grants(course, userId, "manage_files_delete");
}

CanvasJson::FileView CanvasApi::fileView(Json& course, const Json& file, qint64 userId) {
    CanvasJson::FileView view;
    // `hidden` says how the file stands, whoever looks. `lockedForUser` depends on the viewer: it
    // is false for someone who may see hidden files, even when the file is locked.
    view.canViewHidden = canViewHidden(course, userId);
    view.hidden = folders_.fileHidden(course, file);
    view.lockedForUser = !view.canViewHidden && folders_.fileLocked(course, file);
    return view;
}

namespace {

// Canvas's value_to_boolean for a form field: nothing when absent.
std::optional<bool> booleanField(const FormData& form, const char* name) {
    const FormData::Part* part = form.part(QString::fromLatin1(name));
    if (!part)
        return std::nullopt;
    const QByteArray value = part->data.trimmed().toLower();
    // Text that is none of these gives false, not nothing, and so does an empty value. The
    // difference matters to setLockSettings(), which leaves a setting alone only when its field is
    // absent.
    return value == "true" || value == "1" || value == "on" || value == "yes";
}

std::optional<QString> textField(const FormData& form, const char* name) {
    // A field sent empty gives an empty text and not nothing. setTime() needs the difference: an
    // empty value clears the time, an absent field keeps it.
    const FormData::Part* part = form.part(QString::fromLatin1(name));
    if (!part)
        return std::nullopt;
    return QString::fromUtf8(part->data);
}

// "lock_at" / "unlock_at": a time, or null for an empty value; false when unreadable.
bool setTime(Json& item, const FormData& form, const char* name) {
    const auto text = textField(form, name);
    if (!text)
        return true;
    if (text->trimmed().isEmpty()) {
        item[name] = nullptr;
        return true;
    }
    const QDateTime time = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!time.isValid())
        return false;
    // Stored in UTC to the second: 2026-02-01T09:00:00.500+01:00 becomes 2026-02-01T08:00:00Z.
    item[name] = time.toUTC().toString(Qt::ISODate).toStdString();
    return true;
}

// The lock settings Canvas takes on files and folders alike: "locked",
// "hidden", "lock_at" and "unlock_at". False for an unreadable time.
bool setLockSettings(Json& item, const FormData& form) {
    if (const auto locked = booleanField(form, "locked"))
        item["locked"] = *locked;
    if (const auto hidden = booleanField(form, "hidden"))
        item["hidden"] = *hidden;
    // The second time is not read when the first one fails, and by then the item may already hold
    // some of the new settings. updateFile() and updateFolder() therefore pass a copy and store it
    // only on success.
    return setTime(item, form, "lock_at") && setTime(item, form, "unlock_at");
}

} // namespace

HttpReply CanvasApi::updateFile(Call& call, qint64 fileId) {
    const auto found = state_.file(fileId);
    if (!found.item)
        return notFound();
    Json& course = *found.course;
    folders_.root(course);
    const qint64 userId = idOf(*call.user);
    if (!state_.access(course, userId).enrolled ||
        !state_.grants(course, userId, "manage_files_edit"))
        return unauthorized();
    // Looked up again because root() was called after the first lookup and may change the course;
    // a pointer taken before that call need not point to the file any more.
    Json& file = *state_.file(fileId).item;
    Json changed = file;
    if (const auto name = textField(call.form, "name"))
        changed["display_name"] = name->toStdString();
    if (!setLockSettings(changed, call.form))
        return HttpReply::json(400, {{"errors", {{"lock_at", "Invalid datetime"}}}});
    // The settings changed, not the content: "modified_at" stays.
    if (!changed.contains("modified_at"))
        changed["modified_at"] = file.value("updated_at", Json(nullptr));
    // Both stamps are worked out from `file`, which still has its old values. A file stored with
    // updated_at alone thus keeps that time as its modified_at, while updated_at gets a new one.
    changed["updated_at"] =
        state_.nextTimestamp(QString::fromStdString(textOf(file, "updated_at"))).toStdString();
    file = std::move(changed);
    return HttpReply::json(200, json_.file(file, fileView(course, file, userId)));
}

HttpReply CanvasApi::folder(Call& call, Json& course, Json& folder) {
    const qint64 userId = idOf(*call.user);
    const bool seesAll = canViewHidden(course, userId);
    // Canvas's read_contents: staff, or anyone enrolled while it is neither
    // locked nor hidden.
    if (!seesAll && (folders_.locked(course, folder) || folders_.hidden(course, folder)))
        return unauthorized();
    return HttpReply::json(200, folders_.json(course, folder, seesAll));
}

HttpReply CanvasApi::folderByPath(Call& call, Json& course, const QStringList& path) {
    const bool seesAll = canViewHidden(course, idOf(*call.user));
    // The viewer's rights go into the lookup itself, and an empty chain is its one sign of
    // failure, so the answer is then 404 and not 401. On success the folders of the chain are all
    // listed, in the order resolve() gives them.
    const std::vector<Json*> chain = folders_.resolve(course, path, seesAll);
    if (chain.empty())
        return notFound();
    Json items = Json::array();
    for (Json* folder : chain)
        items.push_back(folders_.json(course, *folder, seesAll));
    return HttpReply::json(200, items);
}

HttpReply CanvasApi::createFolder(Call& call, Json& course, const Json* parent) {
    const qint64 userId = idOf(*call.user);
    Json& root = folders_.root(course);
    qint64 parentId = parent ? idOf(*parent) : 0;
    const auto path = textField(call.form, "parent_folder_path");
    const auto parentField = textField(call.form, "parent_folder_id");
    // The parent may come from the address, an id field or a path field, but from one of them
    // only: a folder in the address rules out both fields, and the fields rule out each other. The
    // branches below rely on this and do not test for combinations.
    if ((parent && (path || parentField)) || (path && parentField))
        return HttpReply::json(400, {{"message", "Can't set folder path and folder id"}});
    // Making folders of a path needs the right to make one in the root.
    if (!state_.grants(course, userId, "manage_files_add"))
        return unauthorized();
    if (parentField) {
        const Json* named = folders_.find(course, parentField->toLongLong());
        if (!named)
            return HttpReply::json(404,
                                   {{"errors", Json::array({{{"message", notFoundMessage}}})}});
        parentId = idOf(*named);
    } else if (path) {
        parentId = idOf(folders_.assertPath(course, *path));
    } else if (!parent) {
        // Neither: Canvas files the folder under "unfiled".
        parentId = idOf(folders_.assertPath(course, QStringLiteral("unfiled")));
    }
    (void)root;
    Json made = folders_.make(course, parentId, textField(call.form, "name").value_or(QString()));
    // make() gives the folder by value, so lock settings written to `made` would change a local
    // copy only. The stored folder is found again by its id.
    Json* stored = folders_.find(course, idOf(made));
    if (!setLockSettings(*stored, call.form))
        return HttpReply::json(400, {{"errors", {{"lock_at", "Invalid datetime"}}}});
    return HttpReply::json(200, folders_.json(course, *stored, true));
}

HttpReply CanvasApi::updateFolder(Call& call, Json& course, Json& folder) {
    const qint64 userId = idOf(*call.user);
    if (!state_.grants(course, userId, "manage_files_edit"))
        return unauthorized();
    Json changed = folder;
    if (const auto name = textField(call.form, "name")) {
        // The root is told by having no parent, and a request that sends it a name is refused
        // whole. Its lock settings can still be changed by a request without a name.
        if (idIn(memberOf(folder, "parent_folder_id")) == 0)
            return HttpReply::json(400,
                                   {{"errors", {{"name", "Root folder name cannot be changed"}}}});
        changed["name"] = name->toStdString();
    }
    if (!setLockSettings(changed, call.form))
        return HttpReply::json(400, {{"errors", {{"lock_at", "Invalid datetime"}}}});
    // The old stamp is read from `folder`, which stays untouched until the next step moves the
    // finished copy into it. The refusals above thus leave the stored folder as it was.
    changed["updated_at"] =
        state_.nextTimestamp(QString::fromStdString(textOf(folder, "updated_at"))).toStdString();
    folder = std::move(changed);
    return HttpReply::json(200, folders_.json(course, folder, canViewHidden(course, userId)));
}

} // namespace velmora::sandbox

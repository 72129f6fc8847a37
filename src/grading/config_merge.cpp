#include "grading/config_merge.h"

namespace velmora {

namespace {

// Whether `candidate`, stamped with `stamp`, replaces `current`.
template <typename Record>
bool isLater(const Record& candidate, const std::optional<ChangeStamp>& stamp,
             const Record& current) {
    if (stamp != current.stamp)
        return stamp > current.stamp;
    if (candidate.sameValue(current))
        return false;
    Record stamped = candidate;
    stamped.stamp = stamp;
    const Json candidateJson = stamped.toJson();
    const Json currentJson = current.toJson();
    const auto text = [](const Json& json) {
        return json.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    const std::string candidateText = text(candidateJson);
    const std::string currentText = text(currentJson);
    if (candidateText != currentText)
        return candidateText > currentText;
    // Only text that is not UTF-8 prints alike while differing; CBOR keeps
    // its bytes, so the winner still does not depend on the side it came from.
    return Json::to_cbor(candidateJson) > Json::to_cbor(currentJson);
}

template <typename Record> IdMap<Record> joinMaps(const IdMap<Record>& a, const IdMap<Record>& b) {
    IdMap<Record> joined = a;
    for (const auto& [key, record] : b) {
        auto it = joined.find(key);
        if (it == joined.end())
            joined.emplace(key, record);
        else if (isLater(record, record.stamp, it->second))
            it.value() = record;
    }
    return joined;
}

// join(held, server) once the server's unstamped entries are stamped as the
// changes they stand for, noting what differs from either side. The merge
// takes the server's key order, then the keys only held here, so copies that
// agree on content also agree byte for byte.
template <typename Record>
IdMap<Record> mergeMap(const IdMap<Record>& held, const IdMap<Record>& server,
                       const ChangeStamp& fileStamp, std::optional<std::int64_t> latestMicros,
                       ConfigMerge::Result& result) {
    IdMap<Record> merged;
    merged.reserve(server.size() + held.size());
    std::size_t heldOnServer = 0;
    for (const auto& [key, record] : server) {
        const auto it = held.find(key);
        const bool isHeld = it != held.end();
        heldOnServer += isHeld;
        std::optional<ChangeStamp> stamp = record.stamp;
        if (!stamp)
            stamp = isHeld && it->second.sameValue(record) ? it->second.stamp : fileStamp;
        else if (latestMicros && stamp->changedAtMicros > *latestMicros)
            // Nobody changed it after the file was written: a stamp past that
            // is a wrong clock or a forgery, and would outlast every real change.
            stamp->changedAtMicros = fileStamp.changedAtMicros;
        if (!isHeld || isLater(record, stamp, it->second)) {
            Record stamped = record;
            stamped.stamp = stamp;
            merged.emplace(key, std::move(stamped));
            // The server's value wins: it lacks at most a stamp, which is
            // not worth an upload that races with the copy that wrote it.
            result.heldChanged = true;
        } else {
            merged.emplace(key, it->second);
            result.serverLacks = result.serverLacks || !it->second.sameValue(record);
        }
    }
    if (heldOnServer < held.size()) {
        result.serverLacks = true;
        for (const auto& [key, record] : held)
            if (!merged.contains(key))
                merged.emplace(key, record);
    }
    // The same keys in another order: the held copy changes too.
    if (!result.heldChanged && merged.size() == held.size()) {
        auto heldKey = held.begin();
        for (auto mergedKey = merged.begin(); mergedKey != merged.end(); ++mergedKey, ++heldKey) {
            if (mergedKey->first != heldKey->first) {
                result.heldChanged = true;
                break;
            }
        }
    }
    return merged;
}

template <typename Record>
void collectTakeovers(const IdMap<Record>& held, const IdMap<Record>& merged, const std::string& me,
                      ConfigMerge::Takeover::Kind kind,
                      std::vector<ConfigMerge::Takeover>& takeovers) {
    for (const auto& [key, record] : held) {
        if (record.graderId != me)
            continue;
        const std::optional<std::string>& now = merged.at(key).graderId;
        if (now && *now != me)
            takeovers.push_back({kind, key, *now});
    }
}

// The server's entry, stamped, when the pending claim gives way to it.
template <typename Record>
std::optional<Record> givesWayTo(const IdMap<Record>& held, const IdMap<Record>& server,
                                 const ConfigMerge::PendingClaim& claim,
                                 const ChangeStamp& fileStamp, const std::string& me) {
    const auto mine = held.find(claim.id);
    const auto theirs = server.find(claim.id);
    if (mine == held.end() || theirs == server.end() || mine->second.stamp != claim.made)
        return std::nullopt;
    const Record& entry = theirs->second;
    // The server has the claim, or an entry that does not differ from it.
    if (entry.sameValue(mine->second))
        return std::nullopt;
    // Unchanged since the claim replaced it, as a plain copy writes it back.
    if (entry.graderId == claim.replacedGrader)
        return std::nullopt;
    const ChangeStamp stamp = entry.stamp.value_or(fileStamp);
    // Not newer than what the claim replaced: not a change made meanwhile.
    if (claim.replacedStamp && stamp <= *claim.replacedStamp)
        return std::nullopt;
    // One's own change. A colleague's is withdrawn to even when its stamp is
    // later: clocks of copies differ by a second or so, and the user hears
    // the same either way.
    if (stamp.changedBy == me)
        return std::nullopt;
    // A single claim of an entry let go meanwhile takes over nobody.
    if (claim.single && (!entry.graderId || *entry.graderId == me))
        return std::nullopt;
    Record taken = entry;
    taken.stamp = stamp;
    return taken;
}

} // namespace

ConfigFile ConfigMerge::join(const ConfigFile& a, const ConfigFile& b) {
    ConfigFile joined;
    joined.assignments = joinMaps(a.assignments, b.assignments);
    joined.students = joinMaps(a.students, b.students);
    joined.groups = joinMaps(a.groups, b.groups);
    joined.unknown = a.unknown.with(b.unknown);
    return joined;
}

namespace {

ConfigMerge::Result mergeCopy(const ConfigFile& held, const ConfigFile& server,
                              std::int64_t fileTimeMicros, std::optional<std::int64_t> latestMicros,
                              const std::string& me,
                              const std::vector<ConfigMerge::PendingClaim>& pending) {
    using Takeover = ConfigMerge::Takeover;
    const ChangeStamp fileStamp{fileTimeMicros, ""};
    ConfigMerge::Result result;
    // Withdrawn claims are taken out of a copy of the held configuration,
    // made only when one is.
    std::optional<ConfigFile> adjusted;
    for (const ConfigMerge::PendingClaim& claim : pending) {
        std::optional<std::string> graderId;
        bool taken = false;
        if (claim.kind == Takeover::Kind::student) {
            if (auto entry = givesWayTo(held.students, server.students, claim, fileStamp, me)) {
                graderId = entry->graderId;
                taken = true;
                if (!adjusted)
                    adjusted = held;
                adjusted->students.insert_or_assign(claim.id, std::move(*entry));
            }
        } else if (auto entry = givesWayTo(held.groups, server.groups, claim, fileStamp, me)) {
            graderId = entry->graderId;
            taken = true;
            if (!adjusted)
                adjusted = held;
            adjusted->groups.insert_or_assign(claim.id, std::move(*entry));
        }
        if (taken)
            result.withdrawn.push_back({claim.kind, claim.id, graderId, claim.single});
    }
    const ConfigFile& base = adjusted ? *adjusted : held;
    result.merged.assignments =
        mergeMap(base.assignments, server.assignments, fileStamp, latestMicros, result);
    result.merged.students =
        mergeMap(base.students, server.students, fileStamp, latestMicros, result);
    result.merged.groups = mergeMap(base.groups, server.groups, fileStamp, latestMicros, result);
    // The server's top-level members are the latest writer's; those only held
    // here are kept too.
    result.merged.unknown = server.unknown.with(base.unknown);
    result.heldChanged = result.heldChanged || !result.withdrawn.empty() ||
                         !(result.merged.unknown == held.unknown);
    result.serverLacks = result.serverLacks || !(result.merged.unknown == server.unknown);
    collectTakeovers(base.students, result.merged.students, me, Takeover::Kind::student,
                     result.takeovers);
    collectTakeovers(base.groups, result.merged.groups, me, Takeover::Kind::group,
                     result.takeovers);
    return result;
}

} // namespace

ConfigMerge::Result ConfigMerge::mergeDownload(const ConfigFile& held, const ConfigFile& server,
                                               std::int64_t fileTimeMicros, const std::string& me,
                                               const std::vector<PendingClaim>& pending) {
    return mergeCopy(held, server, fileTimeMicros, fileTimeMicros + stampMarginMicros, me,
                     pending);
}

ConfigMerge::Result ConfigMerge::mergeKept(const ConfigFile& held, const ConfigFile& kept) {
    return mergeCopy(held, kept, 0, std::nullopt, std::string(), {});
}

namespace {

template <typename Record>
void keepChanges(const IdMap<Record>& from, IdMap<Record>& to, const std::string& user,
                 std::int64_t sinceMicros) {
    for (const auto& [key, record] : from)
        if (record.stamp && record.stamp->changedBy == user &&
            record.stamp->changedAtMicros >= sinceMicros)
            to.emplace(key, record);
}

} // namespace

ConfigFile ConfigMerge::changesSince(const ConfigFile& held, const std::string& user,
                                     std::int64_t sinceMicros) {
    ConfigFile changes;
    keepChanges(held.assignments, changes.assignments, user, sinceMicros);
    keepChanges(held.students, changes.students, user, sinceMicros);
    keepChanges(held.groups, changes.groups, user, sinceMicros);
    return changes;
}

} // namespace velmora

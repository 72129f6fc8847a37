#pragma once

#include "grading/config_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Brings copies of the shared configuration together without a lock on the
// server: per entry the later change wins, so every copy that has seen the
// same changes holds the same configuration, whatever order they came in.
class ConfigMerge {
public:
    // One of the user's claims replaced by another grader's later claim.
    struct Takeover {
        enum class Kind { student, group } kind;
        std::string id; // student user id or group id
        std::string newGraderId;
    };
    // A claim made here and not yet on the server, with the claim it
    // replaced as this copy showed it. It stands only while that entry has
    // not been changed meanwhile, by someone else, to another grader.
    struct PendingClaim {
        Takeover::Kind kind;
        std::string id;
        ChangeStamp made; // the claim's own stamp
        std::optional<std::string> replacedGrader;
        std::optional<ChangeStamp> replacedStamp;
        // A single claim: it gives way only to a colleague's claim (and the
        // user is asked); otherwise to any change by someone else.
        bool single = false;
    };
    // A pending claim that gave way to the server's newer entry.
    struct Withdrawn {
        Takeover::Kind kind;
        std::string id;
        std::optional<std::string> graderId; // the server's
        bool single = false;
    };
    struct Result {
        ConfigFile merged;
        bool heldChanged = false; // merged differs from held (value, stamp or key order)
        bool serverLacks = false; // merged differs from the server's copy in some entry
        std::vector<Takeover> takeovers;
        std::vector<Withdrawn> withdrawn;
    };

    // Per key of each map the entry with the later stamp; an unstamped entry
    // is earlier than any stamped one, and of two with equal stamps the one
    // with the greater JSON text wins. No key is dropped. Keys keep a's
    // order, then come b's other keys in b's order.
    static ConfigFile join(const ConfigFile& a, const ConfigFile& b);

    // How far a stamp may lie past the time of the file that carries it: the
    // writer's estimate of the server's clock, and "updated_at" in whole
    // seconds, are a little off.
    static constexpr std::int64_t stampMarginMicros = 10'000'000;

    // Merges the server's copy of the file, last updated at `fileTimeMicros`
    // (UTC), into the held one for the user `me`. An unstamped server entry
    // equal to the held one takes the held entry's stamp; any other counts as
    // changed at the file's time by an unknown user, and so does one stamped
    // later than the file's time and the margin. Keys take the server's
    // order, then come the keys only held here, in held order; top-level
    // members this copy does not know are the server's, then those only held
    // here. The server lacks something only when it lacks a key or a value
    // held here, never for stamps alone.
    //
    // A pending claim whose entry the server shows changed since the claim
    // it replaced, by another user and to another grader, is withdrawn
    // (whichever stamp is later): the held entry becomes the server's, and
    // it counts in `withdrawn`, not in `takeovers`. One the held
    // configuration no longer carries (a later change replaced it) is
    // passed over.
    static Result mergeDownload(const ConfigFile& held, const ConfigFile& server,
                                std::int64_t fileTimeMicros, const std::string& me,
                                const std::vector<PendingClaim>& pending = {});
    // Merges a copy kept on this computer: as a download, but its stamps are
    // taken as they stand and its unstamped entries count as the earliest.
    static Result mergeKept(const ConfigFile& held, const ConfigFile& kept);

    // The entries of `held` that `user` stamped at `sinceMicros` or later.
    static ConfigFile changesSince(const ConfigFile& held, const std::string& user,
                                   std::int64_t sinceMicros);
};

} // namespace velmora

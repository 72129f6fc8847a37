#pragma once

#include "grading/config_file.h"
#include "grading/config_merge.h"
#include "sync/config_uploads.h"
#include "sync/pending_claims.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class BackgroundWork;
class CourseInfo;

// Claims and releases of students and groups, their undo, and what the user
// is told when a claim of theirs gives way to a colleague's change. Every
// edit goes through the configuration's one door for changes, given here.
class ClaimEdits {
public:
    // A student's or group's claim: the grader, or none (released).
    struct Claim {
        std::string id;
        std::optional<std::string> graderId;
        bool operator==(const Claim&) const = default;
    };
    // What a claim means to do when another user changed its entry on the
    // server after the claim this copy showed (and the claim replaced).
    enum class Claiming {
        // The later change wins, as for every entry.
        anyway,
        // The claim was made on entries as shown: one changed meanwhile by
        // someone else keeps that change, and the user is told.
        ifUnchanged,
        // One claim the user tapped: a colleague's claim made meanwhile
        // stays theirs, and the user is asked whether to take it over.
        single,
    };

    struct Hooks {
        // Null when the course is not known.
        std::function<std::shared_ptr<CourseInfo>(const std::string&)> course;
        // Now on the server's clock, by the current user.
        std::function<ChangeStamp()> stamp;
        // The one door for changing a held configuration.
        std::function<void(const std::string&, const std::function<void(ConfigFile&)>&)> change;
        // A single claim gave way to a colleague's: the user is asked
        // whether to take it over (course, group, entry, message).
        std::function<void(const std::string&, bool, const std::string&, const QString&)>
            offerTakeover;
    };

    ClaimEdits(PendingClaims& pending, const ConfigUploads& uploads, BackgroundWork& work,
               Hooks hooks);

    // Claims or releases many entries in one change; gives back the claims
    // as they were, in the same order (nothing while changes are refused).
    std::vector<Claim> set(const std::string& courseId, const std::vector<Claim>& claims,
                           bool groups, Claiming claiming);
    // The same within a change being made through the door: `config` is
    // the configuration the door's edit was given.
    std::vector<Claim> apply(const std::string& courseId, ConfigFile& config,
                             const std::vector<Claim>& claims, bool groups, Claiming claiming,
                             const ChangeStamp& stamp);
    // Takes back a change of claims where the entry still holds the claim made.
    std::vector<Claim> undo(const std::string& courseId, std::vector<Claim> before,
                            const std::vector<Claim>& made, bool groups);

    // Tells the user about claims of theirs that another grader took.
    void announceTakeovers(const CourseInfo& info,
                           const std::vector<ConfigMerge::Takeover>& takeovers);
    // Tells the user about claims of theirs that gave way to a newer entry.
    void announceWithdrawn(const std::string& courseId, const CourseInfo& info,
                           const std::vector<ConfigMerge::Withdrawn>& withdrawn);

private:
    void notePending(const std::string& courseId, const std::vector<Claim>& claims,
                     const std::vector<Claim>& before,
                     const std::vector<std::optional<ChangeStamp>>& replacedStamps,
                     const std::vector<ChangeStamp>& made, bool groups, Claiming claiming);

    PendingClaims& m_pending;
    const ConfigUploads& m_uploads;
    BackgroundWork& m_work;
    Hooks m_hooks;
};

} // namespace velmora

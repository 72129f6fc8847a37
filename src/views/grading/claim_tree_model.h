#pragma once

#include "sync/config_sync.h"
#include "views/components/tree_list_model.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A claim panel's tree: a TreeListModel whose top-level nodes are the
// students (or the groups) of the course, with the taps and the actions on
// the selection that give them a grader, and the Undo of the last one.
class ClaimTreeModel : public TreeListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The students or the groups panel's model")
public:
    // What the top-level nodes are, and so which claims change.
    enum class Entries { students, groups };

    ClaimTreeModel(Entries entries, QObject* parent);
    ~ClaimTreeModel() override;

    Entries entries() const { return m_entries; }

    // Claims the entry for the current user (moving another grader's claim).
    Q_INVOKABLE void claim(const QString& id);
    // Leaves an entry without a grader.
    Q_INVOKABLE void release(const QString& id);
    // Actions on the selected entries, each one change that undoClaim() takes
    // back: claim them for the current user (nothing without one), give them
    // to a staff member, leave them without a grader.
    Q_INVOKABLE void claimSelected();
    Q_INVOKABLE void assignSelected(const QString& graderId);
    Q_INVOKABLE void releaseSelected();

    // The course's teachers and TAs, in staff order, to hand entries to:
    // [{id, name}].
    Q_INVOKABLE QVariantList staff() const;

    // Puts back the claims the last tap or action on the selection replaced,
    // in one change like any other.
    Q_INVOKABLE void undoClaim();

Q_SIGNALS:
    // A claim changed by a tap, in words for the snack bar: "Claimed Ana
    // Ruiz", "Took over Team 03 from Pedro Silva", "Released Anja Zhang,
    // claimed by Thea Wagner". The same for an action on the selection: "Assigned 12
    // students to Pedro Silva".
    void claimChanged(const QString& message);
    // Something to tell that changed nothing, for a plain snack bar.
    void notice(const QString& message);

protected:
    // "graded by: " and the name of the staff member, or the id itself when
    // it belongs to no staff member with a user.
    static QString gradedBy(const CourseInfo& course, const std::string& graderId);
    // The staff member's name to sort by, as TreeListModel::folded() gives it.
    static QString graderSortName(const CourseInfo& course, const std::string& graderId);
    bool sorted() const override { return true; }

private:
    bool groups() const { return m_entries == Entries::groups; }
    // The id of the user claims are made for; while it is not known, none,
    // and the user is told that changes wait for it.
    std::optional<std::string> actingUser() const;
    // Hands the claims to the sync as one change; what they replaced, empty
    // when the change was refused.
    std::vector<ConfigSync::Claim> setClaims(std::vector<ConfigSync::Claim> claims,
                                             ConfigSync::Claiming claiming);
    // Gives the entry `id` the grader, or none, as one change; keeps what it
    // replaced for undoClaim() and says what happened.
    void changeClaim(const std::string& id, std::optional<std::string> grader);
    // Gives every selected entry the grader, or none, as one change, leaving
    // out those that have it already; keeps what it replaced for undoClaim(),
    // clears the selection and says what happened.
    void changeSelectedClaims(std::optional<std::string> grader);

    Entries m_entries;
    // What the last tap or action on the selection replaced, for undoClaim().
    std::vector<ConfigSync::Claim> m_undo;
    // The claims the change to undo made.
    std::vector<ConfigSync::Claim> m_made;
};

} // namespace velmora

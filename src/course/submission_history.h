#pragma once

#include "canvas/records/submission.h"
#include "course/ungraded_work.h"

#include <vector>

namespace velmora {

// A course's handed-in work with Canvas's times, graded or not, from which
// the ungraded work of past days is worked out. Canvas keeps one submission
// per student and assignment, carrying the latest attempt's time: work
// handed in again shows from then on, as if the earlier attempts were not.
class SubmissionHistory {
public:
    struct Entry {
        SubmissionPtr submission;
        // Whether it waits for a grade now, by Canvas's rule.
        bool waiting = false;
    };

    SubmissionHistory() = default;
    // What a read of every assignment's handed-in work gave.
    explicit SubmissionHistory(const SubmissionRead& read);

    // In id order.
    const std::vector<Entry>& entries() const { return m_entries; }

    // The history after a refresh: the records in `reads` replace those held
    // (or come in), then `waitingNow` (the whole ungraded list held after the
    // refresh) says what waits. Work that waited and no longer does, with no
    // grade given since it was handed in, counts as graded at `readAt`: it
    // left the list unseen (a full read lists only open work).
    SubmissionHistory updated(const std::vector<const SubmissionRead*>& reads,
                              const std::vector<SubmissionPtr>& waitingNow,
                              DateTime readAt) const;

private:
    std::vector<Entry> m_entries;
};

} // namespace velmora

#include "course/submission_history.h"

#include <algorithm>
#include <unordered_map>

namespace velmora {

namespace {

// Numeric ids numerically, as the lists give them.
bool idBefore(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Whether a grade was given to the attempt the submission's time is of.
bool gradedSinceHandedIn(const Submission& submission) {
    return submission.gradedAt && !submission.gradedAt->isBefore(submission.submittedAt);
}

} // namespace

SubmissionHistory::SubmissionHistory(const SubmissionRead& read) {
    *this = SubmissionHistory().updated({&read}, read.waiting, DateTime::nowUtc());
}

SubmissionHistory SubmissionHistory::updated(const std::vector<const SubmissionRead*>& reads,
                                             const std::vector<SubmissionPtr>& waitingNow,
                                             DateTime readAt) const {
    std::unordered_map<std::string, Entry> byId;
    byId.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        byId.emplace(entry.submission->id, entry);
    const auto take = [&byId](const SubmissionPtr& submission, bool waiting) {
        byId.insert_or_assign(submission->id, Entry{submission, waiting});
    };
    for (const SubmissionRead* read : reads) {
        for (const SubmissionPtr& submission : read->handedIn)
            take(submission, false);
        for (const SubmissionPtr& submission : read->waiting)
            take(submission, true);
    }
    std::unordered_map<std::string, SubmissionPtr> waiting;
    waiting.reserve(waitingNow.size());
    for (const SubmissionPtr& submission : waitingNow)
        waiting.emplace(submission->id, submission);

    SubmissionHistory next;
    next.m_entries.reserve(byId.size() + waitingNow.size());
    for (auto& [id, entry] : byId) {
        if (const auto now = waiting.find(id); now != waiting.end()) {
            next.m_entries.push_back({now->second, true});
            waiting.erase(now);
            continue;
        }
        if (entry.waiting && !gradedSinceHandedIn(*entry.submission)) {
            auto graded = std::make_shared<Submission>(*entry.submission);
            graded->gradedAt = readAt;
            entry.submission = std::move(graded);
        }
        entry.waiting = false;
        next.m_entries.push_back(std::move(entry));
    }
    for (auto& [id, submission] : waiting)
        next.m_entries.push_back({std::move(submission), true});
    std::sort(next.m_entries.begin(), next.m_entries.end(), [](const Entry& a, const Entry& b) {
        return idBefore(a.submission->id, b.submission->id);
    });
    return next;
}

} // namespace velmora

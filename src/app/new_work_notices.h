#pragma once

#include "course/course_info.h"

#include <QString>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

namespace velmora {

// What is new in the user's queue of a course, read after read: work in the
// queue now that was not among the course's ungraded work at its previous
// read and was not announced before. Work is told apart by its submission
// and when it was handed in, so that a resubmission is new work; work that
// comes to the user's queue from a colleague's (a claim, a grading mode) is
// not new, nor is work the user's queue shows only once the course's staff
// and claims are read after its submissions. A course's first read in a run,
// or its kept copy shown before that, only sets what later reads are
// compared with: starting tells of nothing. The work announced is kept
// between runs in a file of its own, pruned at each read to what is still in
// the user's queue.
class NewWorkNotices {
public:
    static constexpr const char* fileName = "announced_work.json";

    // `file` gives the path of the file that keeps the announced work,
    // asked at first use; empty, or a path that throws, keeps it while the
    // object lives.
    explicit NewWorkNotices(std::function<QString()> file = {});

    // The course's ungraded work as a kept copy shows it: what its next read
    // is compared with, unless the course was read already.
    void shown(const std::string& courseId, const SubmissionList& ungraded);
    // The course's ungraded work as just read, and the part of it in the
    // user's queue. Returns the sentence that tells of the new work ("4 new
    // submissions to grade in …"), or an empty text when nothing is new.
    QString read(const std::string& courseId, const QString& courseName,
                 const SubmissionList& ungraded, const SubmissionList& queue);

    // "1 new submission to grade in NAME", "4 new submissions to grade in NAME".
    static QString textFor(std::size_t count, const QString& courseName);
    // The submission's id and when it was handed in, as one text.
    static std::string keyOf(const Submission& submission);

private:
    using Keys = std::set<std::string>;
    static Keys keysOf(const SubmissionList& queue);
    void load();
    void save();

    std::function<QString()> m_file;
    QString m_path;
    bool m_loaded = false;
    // Per course, its ungraded work at its last read or kept copy shown, this run.
    std::unordered_map<std::string, Keys> m_previous;
    // Per course, the work announced and still queued.
    std::map<std::string, Keys> m_announced;
};

} // namespace velmora

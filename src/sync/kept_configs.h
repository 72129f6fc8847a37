#pragma once

#include "grading/config_file.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QThreadPool;

namespace velmora {

class BackgroundWork;

// The grading configurations kept on this computer between runs, one file
// per course ("config-<course id>.json" in the data directory), each with
// whether it holds changes the server lacks. Writes go to a worker, one
// after the other in the order given; their failures are reported to the
// user through `work`.
class KeptConfigs {
public:
    struct Kept {
        std::string courseId;
        ConfigFile config;
        // Holds changes that never reached the server.
        bool unsaved = false;
    };

    // Without `dataDirectory` nothing is kept.
    KeptConfigs(std::function<QString()> dataDirectory, BackgroundWork& work);
    // Waits for the writes under way.
    ~KeptConfigs();
    KeptConfigs(const KeptConfigs&) = delete;
    KeptConfigs& operator=(const KeptConfigs&) = delete;

    void keep(const std::string& courseId, bool unsaved, const ConfigFile& config);
    // The copies kept of the courses `wanted`; one that cannot be read is
    // left out (it holds nothing the server lacks for sure).
    std::vector<Kept> read(const std::function<bool(const std::string&)>& wanted) const;

private:
    QString path(const std::string& courseId) const;

    std::function<QString()> m_dataDirectory;
    BackgroundWork& m_work;
    // Writes the kept copies one after the other, away from the UI thread.
    std::unique_ptr<QThreadPool> m_writer;
};

} // namespace velmora

#pragma once

#include "canvas/records/user.h"
#include "grading/config_file.h"

#include <QMetaType>
#include <memory>

namespace velmora {

// What a staff row hands to the grader's queue page: the member, and the
// course's grading configuration as the row was built from it (null while the
// course had no data). Passed through QML as an opaque QVariant.
struct StaffMember {
    UserPtr user;
    std::shared_ptr<const ConfigFile> configFile;
};

} // namespace velmora

Q_DECLARE_METATYPE(velmora::StaffMember)

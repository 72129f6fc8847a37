#pragma once

#include <QString>

namespace velmora {

// "main (detail)"; either alone when the other is empty, so a login or SIS id
// that Canvas did not give never shows as "()" or "(null)".
inline QString withDetail(const QString& main, const QString& detail) {
    if (detail.isEmpty())
        return main;
    if (main.isEmpty())
        return detail;
    return main + QStringLiteral(" (") + detail + QLatin1Char(')');
}

} // namespace velmora

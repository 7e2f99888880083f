#include "UI/Settings/MinutesText.h"

#include <cmath>

namespace moxly {

QString minutesString(double minutes)
{
    if (minutes < 1)
        return QString::number(int64_t(std::trunc(minutes * 60))) + QStringLiteral("s");
    if (minutes < 60)
        return QString::number(int64_t(std::round(minutes))) + QStringLiteral(" min");
    return QString::asprintf("%.1f h", minutes / 60);
}

} // namespace moxly

#include "App/StatusLine.h"

namespace moxly {

QString statusLine(const StatusInputs& in)
{
    if (!in.trusted())
        return QStringLiteral("Needs Accessibility access");
    if (!in.engineReady)
        return in.engineTitle;
    if (!in.completionsEnabled)
        return QStringLiteral("Off everywhere");
    if (in.isPaused())
        return QStringLiteral("Paused");
    if (in.front.bundleID && !in.frontEnabled())
        return QStringLiteral("Off in ") + in.front.name;
    if (in.frontSiteOff())
        return QStringLiteral("Off on ") + *in.front.domain;
    if (in.front.name.isEmpty())
        return QStringLiteral("Active");
    return QStringLiteral("Active in ") + in.front.name;
}

bool isActiveLine(const QString& line) { return line.startsWith(QStringLiteral("Active")); }

} // namespace moxly

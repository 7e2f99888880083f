#include "Platform/ApplicationIdentity.h"

namespace moxly::ApplicationIdentity {

QString id(const QString& desktopFileId, const QString& wmClass, const QString& executable)
{
    QString desktop = desktopFileId.trimmed();
    if (desktop.endsWith(QLatin1String(".desktop")))
        desktop.chop(8);
    for (const QString& candidate : {desktop, wmClass.trimmed(), executable.trimmed()}) {
        if (!candidate.isEmpty())
            return candidate;
    }
    return {};
}

} // namespace moxly::ApplicationIdentity

#include "UI/Settings/PermissionRequests.h"

#include "Platform/Accessibility.h"
#include "Platform/Desktop.h"

namespace moxly {

DesktopPermissionRequests& DesktopPermissionRequests::shared()
{
    static DesktopPermissionRequests requests(Desktop::shared().accessibility());
    return requests;
}

bool DesktopPermissionRequests::isTrusted() { return accessibility_.isProcessTrusted(); }

void DesktopPermissionRequests::requestAccessibility() { accessibility_.isProcessTrustedWithPrompt(); }

} // namespace moxly

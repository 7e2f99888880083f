#include "UI/Design/PermissionRequests.h"

#include "Platform/Accessibility.h"
#include "Platform/Desktop.h"
#include "Platform/WindowList.h"

namespace moxly {

DesktopPermissionRequests& DesktopPermissionRequests::shared()
{
    static DesktopPermissionRequests requests(Desktop::shared());
    return requests;
}

bool DesktopPermissionRequests::isTrusted() { return desktop_.accessibility().isProcessTrusted(); }

bool DesktopPermissionRequests::screenAccess() { return desktop_.windows().hasCaptureAccess(); }

void DesktopPermissionRequests::requestAccessibility()
{
    desktop_.accessibility().isProcessTrustedWithPrompt();
}

void DesktopPermissionRequests::requestScreenRecording()
{
    desktop_.windows().requestCaptureAccess();
}

} // namespace moxly

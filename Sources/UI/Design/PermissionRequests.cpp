#include "UI/Design/PermissionRequests.h"

#include "Platform/Accessibility.h"
#include "Platform/Desktop.h"
#include "Platform/WindowList.h"
#include "UI/Design/UrlOpener.h"

namespace moxly {

const QString DesktopPermissionRequests::accessibilitySettingsAddress =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
const QString DesktopPermissionRequests::screenRecordingSettingsAddress =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");

DesktopPermissionRequests& DesktopPermissionRequests::shared()
{
    static DesktopPermissionRequests requests(Desktop::shared(), DesktopUrlOpener::shared());
    return requests;
}

bool DesktopPermissionRequests::isTrusted() { return desktop_.accessibility().isProcessTrusted(); }

bool DesktopPermissionRequests::screenAccess() { return desktop_.windows().hasCaptureAccess(); }

void DesktopPermissionRequests::requestAccessibility()
{
    desktop_.accessibility().isProcessTrustedWithPrompt();
    openURL(opener_, accessibilitySettingsAddress);
}

void DesktopPermissionRequests::requestScreenRecording()
{
    desktop_.windows().requestCaptureAccess();
    openURL(opener_, screenRecordingSettingsAddress);
}

} // namespace moxly

#pragma once
// The two permissions the windows ask about and request: Accessibility (reading and typing into
// other applications' fields) and screen capture (reading on-screen text). The questions are asked
// afresh on every call; the requests start the desktop's own way of granting, open the matching
// list of the system settings and return at once, whatever the answers.
#include <QString>

namespace moxly {

class Desktop;
class UrlOpener;

class PermissionRequests {
public:
    virtual ~PermissionRequests() = default;
    virtual bool isTrusted() = 0;
    virtual bool screenAccess() = 0;
    virtual void requestAccessibility() = 0;
    virtual void requestScreenRecording() = 0;
};

// The running desktop's answers and prompts. Where the desktop has no settings list at these
// addresses, opening them does nothing.
class DesktopPermissionRequests final : public PermissionRequests {
public:
    static const QString accessibilitySettingsAddress;   // the system settings' Accessibility list
    static const QString screenRecordingSettingsAddress; // the system settings' Screen Recording list

    DesktopPermissionRequests(Desktop& desktop, UrlOpener& opener) : desktop_(desktop), opener_(opener) {}
    static DesktopPermissionRequests& shared();

    bool isTrusted() override;
    bool screenAccess() override;
    // The desktop's own prompt (shown only while not trusted), then the Accessibility list.
    void requestAccessibility() override;
    // The desktop's capture request, then the Screen Recording list.
    void requestScreenRecording() override;

private:
    Desktop& desktop_;
    UrlOpener& opener_;
};

} // namespace moxly

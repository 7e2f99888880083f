#pragma once
// The two permissions the windows ask about and request: Accessibility (reading and typing into
// other applications' fields) and screen capture (reading on-screen text). The questions are asked
// afresh on every call; the requests start the desktop's own way of granting and return at once.
namespace moxly {

class Accessibility;

class PermissionRequests {
public:
    virtual ~PermissionRequests() = default;
    virtual bool isTrusted() = 0;
    virtual bool screenAccess() = 0;
    virtual void requestAccessibility() = 0;
    virtual void requestScreenRecording() = 0;
};

// The running desktop. There is no screen-capture backend yet, so screen access reads as not
// granted and its request does nothing.
class DesktopPermissionRequests final : public PermissionRequests {
public:
    explicit DesktopPermissionRequests(Accessibility& accessibility) : accessibility_(accessibility) {}
    static DesktopPermissionRequests& shared();

    bool isTrusted() override;
    bool screenAccess() override { return false; }
    // Asks with the desktop's own prompt.
    void requestAccessibility() override;
    void requestScreenRecording() override {}

private:
    Accessibility& accessibility_;
};

} // namespace moxly

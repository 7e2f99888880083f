#pragma once
// The two permissions the windows ask about and request: Accessibility (reading and typing into
// other applications' fields) and screen capture (reading on-screen text). The questions are asked
// afresh on every call; the requests start the desktop's own way of granting and return at once,
// whatever the answers. On Linux that is switching the desktop's accessibility support on; screen
// capture needs no grant on X11.
namespace moxly {

class Desktop;

class PermissionRequests {
public:
    virtual ~PermissionRequests() = default;
    virtual bool isTrusted() = 0;
    virtual bool screenAccess() = 0;
    virtual void requestAccessibility() = 0;
    virtual void requestScreenRecording() = 0;
};

// The running desktop's answers and prompts.
class DesktopPermissionRequests final : public PermissionRequests {
public:
    explicit DesktopPermissionRequests(Desktop& desktop) : desktop_(desktop) {}
    static DesktopPermissionRequests& shared();

    bool isTrusted() override;
    bool screenAccess() override;
    // The desktop's own prompt (shown only while not trusted).
    void requestAccessibility() override;
    // The desktop's capture request.
    void requestScreenRecording() override;

private:
    Desktop& desktop_;
};

} // namespace moxly

#include "Platform/DesktopLinux.h"
#include "Platform/Linux/AccessibilityAtspi.h"
#include "Platform/Linux/EventsX11.h"
#include "Platform/Linux/WindowListX11.h"
#include "Platform/Linux/WorkspaceX11.h"
#include "Platform/Linux/X11Display.h"
#include "Platform/PasteboardQt.h"
#include "Platform/ScreensQt.h"
#include "Platform/TextRecognizerTesseract.h"
#include <QCoreApplication>
#include <QGuiApplication>

namespace moxly {

namespace {

class EventsLinux final : public Events {
public:
    std::unique_ptr<EventTap> createTap(uint64_t, EventTap::Callback) override { return nullptr; }
    bool postKeyEvent(const InputEvent&) override { return false; }
    bool isSecureInputEnabled() override { return false; }
};

// Without an X server only this application itself can be seen: it is in front while one of its
// windows is active.
class WorkspaceLinux final : public Workspace {
public:
    WorkspaceLinux()
    {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    emit applicationActivated(self());
            });
        }
    }
    std::optional<RunningApplication> frontmostApplication() override
    {
        if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            return self();
        return std::nullopt;
    }
    int32_t ownProcessId() override { return int32_t(QCoreApplication::applicationPid()); }
    // Without an X server no other application can be seen.
    QList<RunningApplication> runningApplications() override { return {}; }

private:
    RunningApplication self()
    {
        RunningApplication app;
        app.pid = ownProcessId();
        const QString desktopName = QGuiApplication::desktopFileName();
        if (!desktopName.isEmpty())
            app.bundleID = desktopName;
        const QString name = QGuiApplication::applicationDisplayName();
        if (!name.isEmpty())
            app.localizedName = name;
        return app;
    }
};

class WindowListLinux final : public WindowList {
public:
    bool hasCaptureAccess() override { return false; }
    bool requestCaptureAccess() override { return false; }
    std::optional<QList<WindowInfo>> onScreenWindows() override { return std::nullopt; }
    std::optional<QImage> captureWindow(uint32_t, QSize) override { return std::nullopt; }
};

} // namespace

struct DesktopLinux::Parts {
    AccessibilityAtspi accessibility;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<Events> events;
    ScreensQt screens;
    std::unique_ptr<WindowList> windows;
    TextRecognizerTesseract recognizer;
    PasteboardQt pasteboard;
};

DesktopLinux::DesktopLinux() : p_(std::make_unique<Parts>())
{
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qWarning("Moxly runs on Wayland: it cannot see or type keys in other applications there, nor list or "
                 "capture their windows; it still reads their fields through the accessibility bus.");
    // Each X11 service has a connection of its own, so that none waits for another's calls.
    auto display = X11Display::open();
    auto events = X11Display::open();
    if (display && events)
        p_->workspace = std::make_unique<WorkspaceX11>(std::move(display), std::move(events));
    else
        p_->workspace = std::make_unique<WorkspaceLinux>();
    if (auto display = X11Display::open()) {
        AccessibilityAtspi* ax = &p_->accessibility;
        p_->events = std::make_unique<EventsX11>([ax] { return ax->isProcessTrusted(); },
                                                 [ax] { return ax->isFocusedFieldSecure(); });
    } else {
        p_->events = std::make_unique<EventsLinux>();
    }
    if (auto display = X11Display::open())
        p_->windows = std::make_unique<WindowListX11>(std::move(display));
    else
        p_->windows = std::make_unique<WindowListLinux>();
}
DesktopLinux::~DesktopLinux() = default;

Accessibility& DesktopLinux::accessibility() { return p_->accessibility; }
Workspace& DesktopLinux::workspace() { return *p_->workspace; }
Events& DesktopLinux::events() { return *p_->events; }
Screens& DesktopLinux::screens() { return p_->screens; }
WindowList& DesktopLinux::windows() { return *p_->windows; }
TextRecognizer& DesktopLinux::textRecognizer() { return p_->recognizer; }
Pasteboard& DesktopLinux::pasteboard() { return p_->pasteboard; }

Desktop& Desktop::shared()
{
    // Never destroyed: services that outlive main() may still hold references to it.
    static Desktop* desktop = new DesktopLinux();
    return *desktop;
}

} // namespace moxly

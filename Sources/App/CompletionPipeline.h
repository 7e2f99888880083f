#pragma once
// The running program's completion pipeline: the three overlays on screen and the completion
// controller over the Accessibility text source, the shared event tap, the context and screen
// readers, the completion engine and the worker pool. Built once at launch on the main thread and
// installed as the shared controller; the practice window registers its own source with it.
#include "Core/Completion/CompletionController.h"
#include "Platform/Events.h"
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace moxly {

class AXTextSource;
class Settings;
class FixOverlayPanel;
class GhostOverlayPanel;
class HUDPanel;

class CompletionPipeline {
public:
    explicit CompletionPipeline(AXTextSource& axSource);
    ~CompletionPipeline();
    CompletionPipeline(const CompletionPipeline&) = delete;
    CompletionPipeline& operator=(const CompletionPipeline&) = delete;

    // Lets a caller wrap the controller's collaborators before it is made (the pipeline benchmark
    // observes each stage this way); whatever it puts in must outlive the pipeline.
    using Adjust = std::function<void(CompletionController::Environment&)>;

    // Builds the overlays and the controller, installs it as the shared one and starts it (the
    // event tap starts when the permission is already there). Once; later calls do nothing.
    void start(const Adjust& adjust = {});
    // The event tap, once the permission arrives (a running tap stays as it is).
    void startKeyTap();

    // Null until start().
    CompletionController* controller() const { return controller_.get(); }
    // A short notice on the notice panel; nothing before start().
    void notice(const QString& text, const QString& symbol);
    bool ghostVisible() const;

    // The keys the controller may swallow, which the tap holds (on X11 the only keys it can
    // swallow) and follows as they change: the on/off and suggest-now shortcuts at any time; the
    // accept shortcuts (while they are honoured: switched on, or in the program's own window,
    // whose practice field honours them always) and Escape only while the ghost text or the fix
    // card is on screen, so that with nothing shown those keys reach the application untouched.
    struct HeldKeys {
        QList<KeyChord> always;
        QList<KeyChord> whileShown;
        bool operator==(const HeldKeys&) const = default;
    };
    static HeldKeys swallowableKeys(const Settings& settings, bool ownWindowFocused = false);

private:
    AXTextSource& axSource_;
    std::unique_ptr<GhostOverlayPanel> ghost_;
    std::unique_ptr<FixOverlayPanel> fixCard_;
    std::unique_ptr<HUDPanel> hud_;
    std::unique_ptr<CompletionController> controller_;
    QObject shortcutWatch_; // receives the shortcut changes
    bool keyTapStarted_ = false;
};

} // namespace moxly

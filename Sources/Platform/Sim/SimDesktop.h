#pragma once
// A scriptable desktop that lives inside the test process. Tests build applications, windows and
// element trees, focus a field, type into it and post events; the code under test sees all of it
// through the Desktop interfaces, exactly as it would see a real desktop.
//
//     SimDesktop sim;
//     SimApp& notes = sim.addApp("Notes", "com.apple.Notes");
//     SimElement& win = notes.addWindow("Groceries", QRectF(100, 80, 800, 600));
//     SimElement& field = win.addTextArea("Buy milk", QRectF(120, 140, 600, 300));
//     sim.focus(field);                 // activates Notes and moves keyboard focus
//     field.select(3);                  // caret after "Buy"
//     sim.userTypes("ing");             // user typing: passes the event taps, edits the field
//
// Every Accessibility answer can be scripted per element: set(), fail(), timeOut(), wrongType(),
// onParameterized(). A time-out answers at once with the time-out error; with a clock attached
// (setClock) it first moves that virtual clock by the element's messaging time-out.
//
// Notifications (observers, application activation) are delivered at once on the calling thread,
// or, with setDeliveryScheduler(), posted to that scheduler. Posted key events pass the event taps
// synchronously on the calling thread, then edit the focused field.
//
// All scripting and all Accessibility calls are safe from any thread.
#include "Platform/Desktop.h"
#include <QColor>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace moxly {

class Scheduler;
class VirtualScheduler;
struct SimCore;
struct SimServices;
class SimApp;

// One node of an application's element tree: a window, a text field, a group, a static text…
class SimElement {
public:
    using ParameterizedAnswer = std::function<std::optional<AXValue>(const AXValue& parameter)>;

    uint64_t id() const { return id_; }
    int32_t pid() const;
    QString role() const;
    SimApp& app() const { return *app_; }
    SimElement* parent() const;
    QList<SimElement*> children() const;
    // A handle as the code under test gets it (a new element reference each call, like the
    // platform's; all of them are equal and hash alike).
    AXElement ax() const;

    // Children. A frame is in Accessibility coordinates (origin at the upper left of the primary
    // screen, y downwards); an empty frame means the element reports none.
    SimElement& addChild(const QString& role, const QRectF& frame = {});
    SimElement& addTextField(const QString& text = {}, const QRectF& frame = {}); // "AXTextField"
    SimElement& addTextArea(const QString& text = {}, const QRectF& frame = {});  // "AXTextArea"
    SimElement& addStaticText(const QString& text, const QRectF& frame = {});     // "AXStaticText" with that value
    // Detaches the element and its subtree. Handles to it answer "invalid element" from now on.
    void remove();

    // Attributes. set() makes the attribute answer that value, ahead of anything computed.
    SimElement& set(const QString& name, const AXValue& value);
    SimElement& unset(const QString& name);
    SimElement& setSettable(const QString& name, bool settable = true);
    SimElement& setFrame(const QRectF& frame);
    std::optional<QRectF> frame() const;
    // What the attribute answers now, without injections (none when it has no value); also shows
    // what the code under test set.
    AXValue value(const QString& name) const;
    // The last messaging time-out the code under test set on a reference to this element.
    std::optional<double> messagingTimeoutSet() const;

    // Injection, for attributes and parameterized attributes alike.
    SimElement& fail(const QString& name, AXError error = AXError::Failure);
    SimElement& timeOut(const QString& name); // that attribute times out
    SimElement& timeOutAll(bool on = true);   // every call of this element times out
    SimElement& wrongType(const QString& name); // answers a value of another kind
    SimElement& onParameterized(const QString& name, ParameterizedAnswer answer);
    SimElement& clearInjections();

    // Text model: a UTF-16 text with a selection, laid out on a grid of fixed-size characters from
    // the frame's upper-left corner (inset by 4 × 2), one line per line break.
    bool hasText() const;
    SimElement& setText(const QString& text); // keeps the selection, clamped to the new length
    QString text() const;
    SimElement& select(qint64 location, qint64 length = 0);
    AXRange selection() const;
    SimElement& setPlaceholder(const QString& placeholder);
    SimElement& setCharacterSize(double width, double lineHeight); // 8 × 18 unless changed
    // The rectangle of the character at UTF-16 index i (Accessibility coordinates).
    QRectF characterRect(qint64 index) const;
    // Font and colour runs; a length of -1 runs to the end. The default is "Helvetica" 13 in black.
    SimElement& setFont(const QString& name, double size, qint64 location = 0, qint64 length = -1);
    SimElement& setColor(const QColor& color, qint64 location = 0, qint64 length = -1);
    SimElement& clearStyle();
    // Answers "AXSelectedTextMarkerRange", "AXTextMarkerRangeForUnicharRange" and
    // "AXBoundsForTextMarkerRange".
    SimElement& enableTextMarkers(bool on = true);

    // Windows ("AXWindow" elements): the window list and its captures.
    uint32_t windowID() const;
    SimElement& setWindowLayer(int layer);
    SimElement& setRecognizedText(const QList<TextObservation>& observations);
    SimElement& setCaptureFails(bool fails = true);
    SimElement& setRecognitionFails(bool fails = true);
    QList<QSize> captureSizes() const;

    // Every question asked of this element, in order: the attribute name, or the parameterized
    // name followed by its parameter ("AXStringForRange range(500+2000)"), or "set AXValue".
    QStringList calls() const;
    void clearCalls();

    struct Data;
    SimElement(SimCore* core, SimApp* app, uint64_t id);
    ~SimElement();
    SimElement(const SimElement&) = delete;
    SimElement& operator=(const SimElement&) = delete;

private:
    friend struct SimCore;
    friend class SimElementRef;
    friend class SimObserver;
    friend class SimWindowList;
    friend class SimTextRecognizer;
    SimCore* core_;
    SimApp* app_;
    uint64_t id_;
    std::unique_ptr<Data> d_;
};

// One running application: its description, its application element and its windows.
class SimApp {
public:
    RunningApplication info() const;
    int32_t pid() const;
    SimElement& element() { return *element_; }
    SimElement& addWindow(const QString& title, const QRectF& frame = QRectF(100, 100, 800, 600));
    SimApp& setBundlePath(const QString& path);
    // A background or accessory application (false) rather than an ordinary one (true, the default).
    SimApp& setRegular(bool regular);
    // The element with keyboard focus in this application (none at first).
    SimElement* focused() const;
    // The application refuses Accessibility observers.
    SimApp& refuseObserver(bool refuse = true);

    SimApp(SimCore* core, RunningApplication info);
    ~SimApp();

private:
    friend struct SimCore;
    friend class SimDesktop;
    friend class SimAccessibility;
    SimCore* core_;
    RunningApplication info_;
    SimElement* element_ = nullptr;
    SimElement* focused_ = nullptr;
    bool refusesObserver_ = false;
};

class SimScreens final : public Screens {
public:
    QList<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;
    explicit SimScreens(SimCore* core) : core_(core) {}

private:
    SimCore* core_;
};

class SimPasteboard final : public Pasteboard {
public:
    int64_t changeCount() override;
    QStringList types() override;
    std::optional<QString> string() override;
    void setString(const QString& text) override;

    // A copy by the user: the text with the plain-text type and any further types.
    void copy(const QString& text, const QStringList& extraTypes = {});
    // A copy without text (an image, a file…).
    void copyWithoutText(const QStringList& types);
    explicit SimPasteboard(SimCore* core) : core_(core) {}

private:
    SimCore* core_;
};

class SimDesktop final : public Desktop {
public:
    SimDesktop();
    ~SimDesktop() override;
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    Accessibility& accessibility() override;
    Workspace& workspace() override;
    Events& events() override;
    SimScreens& screens() override;
    WindowList& windows() override;
    TextRecognizer& textRecognizer() override;
    SimPasteboard& pasteboard() override;

    // Applications. A pid of 0 picks the next free one (from 501).
    SimApp& addApp(const QString& name, const QString& bundleID = {}, int32_t pid = 0);
    // This process itself as an application of the desktop.
    SimApp& addOwnApp(const QString& name = QStringLiteral("Moxly"));
    int32_t ownPid() const;
    SimApp* frontmost() const;
    // Makes the application frontmost and announces it.
    void activate(SimApp& app);
    // An activation notification that names no application.
    void announceActivationWithoutApp();
    // Moves keyboard focus to the element (activating its application first when it is not in
    // front) and fires the focus notifications; also the window notifications when the focused
    // window changes.
    void focus(SimElement& element);

    // Permissions and system state.
    void setTrusted(bool trusted);
    int trustPrompts() const;
    void setSecureInput(bool on);
    void setCaptureAccess(bool granted);
    int captureAccessRequests() const;
    void setWindowListFails(bool fails);
    void setScreens(const QList<ScreenInfo>& screens); // one 1440 × 900 screen at first
    void setMainScreen(int index);                      // -1: none

    // The user's input: each passes the event taps first and reaches the focused field only when
    // no tap swallowed it. userKey sends a key down and a key up.
    void userKey(uint16_t keyCode, const QString& chars = {}, uint64_t flags = 0);
    // One key per character (the virtual key of a US layout for letters, digits, space, Return, Tab).
    void userTypes(const QString& text);
    void userMouseDown(bool right = false);
    // The system disables every tap (a slow callback or user input) and tells each one so.
    void disableTaps(EventType reason = EventType::TapDisabledByTimeout);
    int tapCount() const;
    // Events the program posted, in order; events that reached the focused application; events a
    // tap swallowed.
    QList<InputEvent> postedEvents() const;
    QList<InputEvent> deliveredEvents() const;
    QList<InputEvent> swallowedEvents() const;
    void clearEventLog();

    // Time and delivery.
    void setClock(VirtualScheduler* clock);
    void setDeliveryScheduler(Scheduler* scheduler);

private:
    std::shared_ptr<SimCore> core_;
    std::unique_ptr<SimServices> services_;
};

} // namespace moxly

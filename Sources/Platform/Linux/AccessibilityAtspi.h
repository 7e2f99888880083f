#pragma once
// The Accessibility service of a Linux session over AT-SPI2. The process counts as trusted when
// the accessibility bus answers and accessibility is switched on (org.a11y.Status.IsEnabled);
// asking with the prompt switches it on. The system-wide element answers the focused application
// and element; application(pid) is the accessible application of that process. Observers map the
// bus's events onto the layer's notifications and deliver them on the main thread:
//
//   object:text-changed                              AXValueChanged          (on the field)
//   object:text-caret-moved, object:text-selection-changed   AXSelectedTextChanged (on the field)
//   object:state-changed:focused                     AXFocusedUIElementChanged (on its application)
//   window:activate                                  AXFocusedWindowChanged, AXMainWindowChanged
//   object:bounds-changed                            AXMoved                 (on the element)
//
// A call's messaging time-out is the D-Bus time-out of its method calls.
#include "Platform/Accessibility.h"
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEvent AtspiEvent;

namespace moxly {

class AtspiObserver;

class AccessibilityAtspi final : public Accessibility {
public:
    // Create on the main thread; nothing touches the bus until the first question.
    AccessibilityAtspi();
    ~AccessibilityAtspi() override;

    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt() override;
    AXElement systemWide() override;
    AXElement application(int32_t pid) override;
    AXResult<std::shared_ptr<AXObserver>> createObserver(int32_t pid, AXObserver::Callback callback) override;

    // Whether the element with keyboard focus is a password field (false when the bus is not
    // started or nothing has focus).
    bool isFocusedFieldSecure();

    // ---- For the element references (loop thread) --------------------------------------------
    AXElement wrap(AtspiAccessible* accessible);
    double defaultTimeout() const;
    void setDefaultTimeout(double seconds);
    // The element with keyboard focus, in the process (0: in any process); null when none.
    AtspiAccessible* focusedElement(int32_t pid);
    AtspiAccessible* applicationOf(int32_t pid);
    int32_t pidOf(AtspiAccessible* accessible);

    // ---- For the observers (main thread) -------------------------------------------------------
    void addObserver(const std::shared_ptr<AtspiObserver>& observer);

private:
    // Whether the accessibility bus answers and is enabled; nothing when it does not answer.
    std::optional<bool> readEnabled(std::optional<bool> set = std::nullopt);
    // Connects libatspi to the bus once (loop thread) and starts listening. False when the bus
    // does not answer.
    bool started();
    void onEvent(AtspiEvent* event);

    mutable std::mutex mutex_;
    double defaultTimeout_ = 0.25;
    bool started_ = false;
    AXElement systemWide_;
    std::vector<std::weak_ptr<AtspiObserver>> observers_; // guarded by mutex_
    std::unique_ptr<QObject> relay_;                       // lives on the main thread

    // Loop thread only.
    AtspiAccessible* focused_ = nullptr;
    std::map<QString, int32_t> pidByBusName_;
};

// One observer of one process: the notifications registered per element, delivered on the main
// thread while scheduled.
class AtspiObserver final : public AXObserver {
public:
    AtspiObserver(int32_t pid, Callback callback) : pid_(pid), callback_(std::move(callback)) {}
    AXError addNotification(const AXElement& element, const QString& notification) override;
    AXError removeNotification(const AXElement& element, const QString& notification) override;
    void schedule() override;
    void unschedule() override;

    int32_t pid() const { return pid_; }
    // Whether the notification is registered for the element, or for any element when
    // `anyElement` (notifications of the application as a whole).
    bool wants(const AXElement& element, const QString& notification, bool anyElement) const;
    // Main thread: calls the callback when still scheduled.
    void deliver(const AXElement& element, const QString& notification);

private:
    const int32_t pid_;
    const Callback callback_;
    mutable std::mutex mutex_;
    std::vector<std::pair<AXElement, QString>> registrations_;
    bool scheduled_ = false;
};

} // namespace moxly

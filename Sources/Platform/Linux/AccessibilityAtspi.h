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
// A read of the focused element that its application left unanswered for the whole time-out (a
// busy application) fails; the element is then asked again every recheckMs until the application
// answers, and announced as AXSelectedTextChanged, so that what could not be read is read again
// even when the application reports nothing more. At most rechecksPerFocus times in a row, so that
// a field that keeps failing does not keep its readers reading: the count starts again when the
// focus moves or the application tells of a change in the focused element (its text, caret or
// selection).
//
// A call's messaging time-out is the D-Bus time-out of its method calls.
//
// Nothing that the main thread asks while the user types waits for the bus. Trust is the last
// answer of the bus's switch, which a thread of its own asks again every second. The focused
// element is kept from the bus's focus events on the loop thread (its application, process and
// whether it is a password field with it), and the focused element of an application or of the
// whole desktop is answered from there; where no event told of one yet (focus that moved before
// this process listened), one search of the application's active window runs on the loop thread
// and announces what it finds as a focus change.
//
// Keyboard grabs (the event tap's, for a moment at every key it holds) take the focus away from
// the application and give it back; toolkits report that as the window deactivated and activated
// again and the focus lost and found. FocusChangeFilter tells those from real changes: they are
// not announced, and meanwhile the element still counts as focused (for focusReturnMs after it
// reported losing the focus).
#include "Platform/Accessibility.h"
#include "Platform/Linux/FocusChangeFilter.h"
#include "Support/Waits.h"
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEvent AtspiEvent;
typedef struct _GMainContext GMainContext;

namespace moxly {

class AtspiObserver;

class AccessibilityAtspi final : public Accessibility {
public:
    // Create on the main thread; nothing touches the bus until the first question.
    AccessibilityAtspi();
    ~AccessibilityAtspi() override;

    // Focus that comes back within this time is taken to have never left.
    static constexpr int focusReturnMs = 1000;
    // How often trust is asked again.
    static constexpr int trustPollMs = 1000;
    // How often a focused element that left a read unanswered is asked again, for how long at
    // most, and how many times it is announced again per focus.
    static constexpr int recheckMs = Waits::busRecheckMs;
    static constexpr int recheckForMs = Waits::busRecheckForMs;
    static constexpr int rechecksPerFocus = 3;

    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt() override;
    AXElement systemWide() override;
    AXElement application(int32_t pid) override;
    AXResult<std::shared_ptr<AXObserver>> createObserver(int32_t pid, AXObserver::Callback callback) override;

    // Whether the element with keyboard focus is a password field (false when the bus is not
    // started or nothing has focus). Never waits for the bus.
    bool isFocusedFieldSecure();
    // The element with keyboard focus ("AXFocusedUIElement") or its application
    // ("AXFocusedApplication"), in the application with the bus name, else of the process (empty
    // and 0: in any). Never waits for the bus: with nothing known, a search is started and NoValue
    // answered.
    AXResult<AXValue> focused(const QString& attribute, const QString& busName, int32_t pid = 0);
    // The accessible application of the process as far as it is known (null when it is not yet);
    // with `lookUp`, an unknown one is looked for on the loop thread, for later questions.
    AXElement knownApplication(int32_t pid, bool lookUp);

    // ---- For the element references (loop thread) --------------------------------------------
    AXElement wrap(AtspiAccessible* accessible);
    double defaultTimeout() const;
    void setDefaultTimeout(double seconds);
    // Searches the focused element in the process (0: in any process); null when none.
    AtspiAccessible* findFocusedElement(int32_t pid);
    // The application left a read of the element unanswered until the time-out.
    void readUnanswered(AtspiAccessible* accessible);
    AtspiAccessible* applicationOf(int32_t pid);
    int32_t pidOf(AtspiAccessible* accessible);

    // ---- For the observers (main thread) -------------------------------------------------------
    void addObserver(const std::shared_ptr<AtspiObserver>& observer);

private:
    // The focused element as the main thread may read it.
    struct Focus {
        AXElement element;
        AXElement application;
        QString busName;
        int32_t pid = 0;
        bool secure = false;
        int64_t lostAt = -1; // monotonic ms when it lost focus; -1 while it has it
    };

    // Whether the accessibility bus answers and is enabled; nothing when it does not answer.
    std::optional<bool> readEnabled(std::optional<bool> set = std::nullopt);
    // Stores the answer; switched on, the bus is started.
    void takeTrust(bool enabled);
    void watchTrust();
    // Connects libatspi to the bus once (loop thread) and starts listening. False when the bus
    // does not answer.
    bool started();
    void onEvent(AtspiEvent* event);
    // Loop thread: the element has the focus from now on (the cache the main thread reads).
    void takeFocus(AtspiAccessible* accessible);
    // Loop thread: an element gained the focus; a change is announced, one that may belong to a
    // grab's flicker held back (filter_).
    void focusGained(AtspiAccessible* accessible);
    // Loop thread: ends the filter's flicker when its time is up, announcing what it held.
    void settle();
    void settleLater();
    // Loop thread: asks the element that left a read unanswered whether its application answers
    // again (recheckMs from now).
    void recheckLater();
    void recheck();
    // Loop thread: the application told of a change in the element.
    void heardFrom(AtspiAccessible* accessible);
    // Loop thread: runs the member on the loop thread `ms` from now.
    void runLater(int64_t ms, void (AccessibilityAtspi::*work)());
    static QString busNameOf(AtspiAccessible* accessible);
    static QString idOf(AtspiAccessible* accessible);
    // Loop thread: searches the application with the bus name, else of the process (empty and 0:
    // every application) for its focused element unless focus was learnt meanwhile; announces
    // what it finds.
    void searchFocus(const QString& busName, int32_t pid);
    // Loop thread: libatspi talks to each application over a connection of its own, which it
    // hands to the process's default main context, that is to the main thread's event loop: the
    // answers to this thread's calls would be read there, and each call would wait for its
    // time-out. Every application's connection is moved to this thread's context as soon as it
    // is seen (before every wait of the loop).
    void adoptConnections();
    // Loop thread: tells the observers of the process about the source.
    void announce(AtspiAccessible* source, const QStringList& names, bool applicationWide);

    mutable std::mutex mutex_;
    double defaultTimeout_ = 0.25;
    bool started_ = false;
    AXElement systemWide_;
    std::vector<std::weak_ptr<AtspiObserver>> observers_; // guarded by mutex_
    std::unique_ptr<QObject> relay_;                       // lives on the main thread
    Focus focus_;                                          // guarded by mutex_
    std::map<int32_t, AXElement> applications_;            // by pid, guarded by mutex_
    std::map<QString, int64_t> searched_;                  // bus name or pid -> when, guarded by mutex_
    std::map<int32_t, int64_t> lookedUp_;                  // pid -> when, guarded by mutex_

    // Trust: -1 not asked yet; the watch thread asks again every trustPollMs.
    std::atomic<int> trusted_{-1};
    std::once_flag trustOnce_;
    std::thread trustWatch_;
    std::mutex trustMutex_;
    std::condition_variable trustWake_;
    bool stopping_ = false; // guarded by trustMutex_

    // Loop thread only.
    GMainContext* context_ = nullptr;
    AtspiAccessible* focused_ = nullptr;
    AtspiAccessible* held_ = nullptr; // focus the filter holds back
    AtspiAccessible* unanswered_ = nullptr; // the focused element asked again (recheck())
    int64_t unansweredSince_ = 0;
    int rechecked_ = 0; // announcements of rechecks since the focus moved or the element told of a change
    FocusChangeFilter filter_;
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

#pragma once
// The shared state of one simulated desktop. Element references, observers and taps hold it weakly,
// so handles that outlive the desktop answer "invalid element" instead of touching freed memory.
// One recursive mutex guards everything; callbacks and deliveries run after it is released.
#include "Platform/Sim/SimDesktop.h"
#include <QColor>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace moxly {

class SimObserver;
class SimTap;
class SimWorkspace;

struct SimElement::Data {
    QString role;
    SimElement* parent = nullptr;
    std::vector<SimElement*> children;
    bool removed = false;

    std::map<QString, AXValue> attrs;
    std::set<QString> settable;
    std::map<QString, AXError> failures;
    std::set<QString> timeouts;
    bool allTimeOut = false;
    std::set<QString> wrongType;
    std::map<QString, ParameterizedAnswer> params;
    std::optional<QRectF> frame;
    std::optional<double> timeoutSet;

    struct FontRun {
        qint64 location;
        qint64 length;
        QString name;
        double size;
    };
    struct ColorRun {
        qint64 location;
        qint64 length;
        QColor color;
    };
    bool hasText = false;
    QString text;
    AXRange selection;
    std::optional<QString> placeholder;
    double charWidth = 8;
    double lineHeight = 18;
    std::vector<FontRun> fonts;
    std::vector<ColorRun> colors;
    bool markers = false;

    uint32_t windowID = 0;
    int layer = 0;
    QList<TextObservation> recognized;
    bool captureFails = false;
    bool recognitionFails = false;
    QList<QSize> captures;

    QStringList calls;
};

struct SimCore : std::enable_shared_from_this<SimCore> {
    using Work = std::vector<std::function<void()>>;

    mutable std::recursive_mutex mutex;
    std::vector<std::unique_ptr<SimApp>> apps;
    std::unique_ptr<SimApp> systemApp; // owns the system-wide element
    std::map<uint64_t, std::unique_ptr<SimElement>> elements;
    SimApp* frontmost = nullptr;
    uint64_t nextId = 1;
    int32_t nextPid = 501;
    uint32_t nextWindowID = 1;
    int32_t ownPid = 99;

    bool trusted = true;
    int prompts = 0;
    bool secureInput = false;
    bool captureAccess = true;
    int captureRequests = 0;
    bool windowListFails = false;
    QList<ScreenInfo> screens;
    int mainScreen = 0;
    double defaultTimeout = 0; // set through the system-wide element; 0: the platform's 6 s

    VirtualScheduler* clock = nullptr;
    std::thread::id clockThread;
    int64_t pendingAdvanceMs = 0; // time-outs taken by the call in progress
    Scheduler* delivery = nullptr;
    SimWorkspace* workspace = nullptr;

    int64_t pasteboardCount = 0;
    QStringList pasteboardTypes;
    std::optional<QString> pasteboardText;

    struct Registration {
        std::weak_ptr<SimObserver> observer;
        uint64_t element;
        QString name;
    };
    std::vector<Registration> registrations;
    std::vector<SimTap*> taps; // head first
    QList<InputEvent> posted, delivered, swallowed;

    SimElement& newElement(SimApp* app, const QString& role, SimElement* parent);
    SimElement* element(uint64_t id) const;
    AXElement handle(const SimElement* e);
    SimElement* windowOf(SimElement* e) const;
    SimElement* liveFocused(const SimApp* app) const;

    // Whether a call of `name` on e times out; notes the time the call would have waited.
    bool timesOut(const SimElement& e, const QString& name, double timeout);
    // The error a call of `name` on the element gives before anything is computed, or Success.
    AXError refusal(const SimElement* e, const QString& name, double timeout);
    std::optional<AXValue> computed(const SimElement& e, const QString& name);

    // Accessibility answers for one element reference (timeout: the reference's own, 0 for none).
    AXResult<AXValue> attribute(uint64_t id, const QString& name, double timeout);
    AXResult<QStringList> attributeNames(uint64_t id, double timeout);
    AXResult<QStringList> parameterizedNames(uint64_t id, double timeout);
    AXResult<AXValue> parameterized(uint64_t id, const QString& name, const AXValue& parameter, double timeout);
    AXResult<bool> isSettable(uint64_t id, const QString& name, double timeout);
    AXError setAttribute(uint64_t id, const QString& name, const AXValue& value, double timeout, Work& work);

    // Text edits of a field; they queue the value and selection notifications.
    void replaceSelection(SimElement& e, const QString& text, Work& work);
    void deleteBackward(SimElement& e, Work& work);
    void deleteForward(SimElement& e, Work& work);
    void moveCaret(SimElement& e, int direction, Work& work);
    void setSelection(SimElement& e, AXRange range, Work& work);

    // Queues the delivery of a notification to every scheduled observer registered for `on`.
    void fire(const SimElement& on, const QString& name, const SimElement& about, Work& work);
    void focus(SimElement& e, Work& work);
    void activate(SimApp* app, bool named, Work& work);
    // Runs queued work (outside the lock): at once, or through the delivery scheduler.
    void run(Work& work);

    // The key bus: taps first, then the focused field.
    void route(const InputEvent& event);
};

} // namespace moxly

#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimCore.h"
#include "Platform/Sim/SimElementRef.h"
#include "Support/Scheduler.h"
#include "Support/TextUtil.h"
#include <QHash>
#include <atomic>

namespace moxly {

namespace {
const QString kCaptureTag = QStringLiteral("moxly-sim-window");
}

// ---------------------------------------------------------------------------------------------
// Services

class SimWorkspace final : public Workspace {
public:
    explicit SimWorkspace(SimCore* core) : core_(core) {}
    std::optional<RunningApplication> frontmostApplication() override
    {
        std::lock_guard lock(core_->mutex);
        if (!core_->frontmost)
            return std::nullopt;
        return core_->frontmost->info();
    }
    int32_t ownProcessId() override
    {
        std::lock_guard lock(core_->mutex);
        return core_->ownPid;
    }
    QList<RunningApplication> runningApplications() override
    {
        std::lock_guard lock(core_->mutex);
        QList<RunningApplication> running;
        for (const auto& app : core_->apps)
            running << app->info();
        return running;
    }
    void announce(const std::optional<RunningApplication>& app) { emit applicationActivated(app); }

private:
    SimCore* core_;
};

class SimAccessibility final : public Accessibility {
public:
    explicit SimAccessibility(SimCore* core) : core_(core), systemWide_(core->handle(&core->systemApp->element())) {}
    bool isProcessTrusted() override
    {
        std::lock_guard lock(core_->mutex);
        return core_->trusted;
    }
    bool isProcessTrustedWithPrompt() override
    {
        std::lock_guard lock(core_->mutex);
        ++core_->prompts;
        return core_->trusted;
    }
    AXElement systemWide() override { return systemWide_; }
    AXElement application(int32_t pid) override
    {
        std::lock_guard lock(core_->mutex);
        for (const auto& app : core_->apps) {
            if (app->pid() == pid)
                return core_->handle(&app->element());
        }
        return core_->handle(nullptr);
    }
    AXResult<std::shared_ptr<AXObserver>> createObserver(int32_t pid, AXObserver::Callback callback) override
    {
        std::lock_guard lock(core_->mutex);
        if (!core_->trusted)
            return {AXError::APIDisabled, nullptr};
        for (const auto& app : core_->apps) {
            if (app->pid() == pid) {
                if (app->refusesObserver_)
                    return {AXError::CannotComplete, nullptr};
                return {AXError::Success,
                        std::make_shared<SimObserver>(core_->weak_from_this(), pid, std::move(callback))};
            }
        }
        return {AXError::IllegalArgument, nullptr};
    }

private:
    friend class SimDesktop;
    SimCore* core_;
    const AXElement systemWide_;
};

class SimTap final : public EventTap {
public:
    SimTap(std::weak_ptr<SimCore> core, uint64_t mask, Callback callback)
        : core_(std::move(core)), mask_(mask), callback_(std::move(callback)) {}
    ~SimTap() override
    {
        if (auto core = core_.lock()) {
            std::lock_guard lock(core->mutex);
            auto& taps = core->taps;
            taps.erase(std::remove(taps.begin(), taps.end(), this), taps.end());
        }
    }
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    bool isEnabled() const override { return enabled_; }

    bool wants(EventType t) const { return enabled_ && uint32_t(t) < 64 && (mask_ & eventMaskBit(t)); }
    const Callback& callback() const { return callback_; }

private:
    std::weak_ptr<SimCore> core_;
    uint64_t mask_;
    Callback callback_;
    std::atomic<bool> enabled_{true};
};

class SimEvents final : public Events {
public:
    explicit SimEvents(SimCore* core) : core_(core) {}
    std::unique_ptr<EventTap> createTap(uint64_t mask, EventTap::Callback callback) override
    {
        std::lock_guard lock(core_->mutex);
        if (!core_->trusted)
            return nullptr;
        auto tap = std::make_unique<SimTap>(core_->weak_from_this(), mask, std::move(callback));
        core_->taps.insert(core_->taps.begin(), tap.get());
        return tap;
    }
    bool postKeyEvent(const InputEvent& event) override
    {
        {
            std::lock_guard lock(core_->mutex);
            if (!core_->trusted)
                return false;
            core_->posted.append(event);
        }
        core_->route(event);
        return true;
    }
    bool isSecureInputEnabled() override
    {
        std::lock_guard lock(core_->mutex);
        return core_->secureInput;
    }

private:
    SimCore* core_;
};

class SimWindowList final : public WindowList {
public:
    explicit SimWindowList(SimCore* core) : core_(core) {}
    bool hasCaptureAccess() override
    {
        std::lock_guard lock(core_->mutex);
        return core_->captureAccess;
    }
    bool requestCaptureAccess() override
    {
        std::lock_guard lock(core_->mutex);
        ++core_->captureRequests;
        return core_->captureAccess;
    }
    std::optional<QList<WindowInfo>> onScreenWindows() override
    {
        std::lock_guard lock(core_->mutex);
        if (core_->windowListFails)
            return std::nullopt;
        std::vector<SimApp*> order;
        if (core_->frontmost)
            order.push_back(core_->frontmost);
        for (const auto& app : core_->apps) {
            if (app.get() != core_->frontmost)
                order.push_back(app.get());
        }
        QList<WindowInfo> list;
        for (SimApp* app : order) {
            for (SimElement* w : app->element().children()) {
                if (!w->d_->removed && w->d_->role == QLatin1String("AXWindow")) {
                    const AXValue title = core_->computed(*w, QStringLiteral("AXTitle")).value_or(AXValue());
                    list.append({w->d_->windowID, app->pid(), w->d_->layer, w->d_->frame.value_or(QRectF()),
                                 title.toString().value_or(QString())});
                }
            }
        }
        return list;
    }
    std::optional<QImage> captureWindow(uint32_t windowID, QSize pixelSize) override
    {
        {
            std::lock_guard lock(core_->mutex);
            SimElement* w = find(windowID);
            if (!core_->captureAccess || !w || w->d_->removed || w->d_->captureFails)
                return std::nullopt;
            w->d_->captures.append(pixelSize);
        }
        QImage image(pixelSize.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setText(kCaptureTag, QString::number(windowID));
        return image;
    }
    SimElement* find(uint32_t windowID)
    {
        for (const auto& [id, e] : core_->elements) {
            if (e->d_->windowID == windowID)
                return e.get();
        }
        return nullptr;
    }

private:
    SimCore* core_;
};

// Answers each capture of the simulated window list with that window's canned observations.
class SimTextRecognizer final : public TextRecognizer {
public:
    SimTextRecognizer(SimCore* core, SimWindowList* windows) : core_(core), windows_(windows) {}
    std::optional<QList<TextObservation>> recognize(const QImage& image, const RecognitionOptions&) override
    {
        std::lock_guard lock(core_->mutex);
        bool ok = false;
        const uint32_t id = image.text(kCaptureTag).toUInt(&ok);
        SimElement* w = ok ? windows_->find(id) : nullptr;
        if (!w)
            return QList<TextObservation>();
        if (w->d_->recognitionFails)
            return std::nullopt;
        return w->d_->recognized;
    }

private:
    SimCore* core_;
    SimWindowList* windows_;
};

// ---------------------------------------------------------------------------------------------
// Applications

SimApp::SimApp(SimCore* core, RunningApplication info) : core_(core), info_(std::move(info)) {}
SimApp::~SimApp() = default;

RunningApplication SimApp::info() const
{
    std::lock_guard lock(core_->mutex);
    return info_;
}

int32_t SimApp::pid() const
{
    return info_.pid;
}

SimElement& SimApp::addWindow(const QString& title, const QRectF& frame)
{
    std::lock_guard lock(core_->mutex);
    return element_->addChild(QStringLiteral("AXWindow"), frame).set(QStringLiteral("AXTitle"), title);
}

SimApp& SimApp::setBundlePath(const QString& path)
{
    std::lock_guard lock(core_->mutex);
    info_.bundlePath = path;
    return *this;
}

SimApp& SimApp::setRegular(bool regular)
{
    std::lock_guard lock(core_->mutex);
    info_.regular = regular;
    return *this;
}

SimElement* SimApp::focused() const
{
    std::lock_guard lock(core_->mutex);
    return core_->liveFocused(this);
}

SimApp& SimApp::refuseObserver(bool refuse)
{
    std::lock_guard lock(core_->mutex);
    refusesObserver_ = refuse;
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Screens and pasteboard

QList<ScreenInfo> SimScreens::screens() const
{
    std::lock_guard lock(core_->mutex);
    return core_->screens;
}

std::optional<ScreenInfo> SimScreens::mainScreen() const
{
    std::lock_guard lock(core_->mutex);
    if (core_->mainScreen < 0 || core_->mainScreen >= core_->screens.size())
        return std::nullopt;
    return core_->screens[core_->mainScreen];
}

int64_t SimPasteboard::changeCount()
{
    std::lock_guard lock(core_->mutex);
    return core_->pasteboardCount;
}

QStringList SimPasteboard::types()
{
    std::lock_guard lock(core_->mutex);
    return core_->pasteboardTypes;
}

std::optional<QString> SimPasteboard::string()
{
    std::lock_guard lock(core_->mutex);
    return core_->pasteboardText;
}

void SimPasteboard::setString(const QString& text)
{
    copy(text);
}

void SimPasteboard::copy(const QString& text, const QStringList& extraTypes)
{
    std::lock_guard lock(core_->mutex);
    ++core_->pasteboardCount;
    core_->pasteboardTypes = QStringList{PlainTextType} + extraTypes;
    core_->pasteboardText = text;
}

void SimPasteboard::copyWithoutText(const QStringList& types)
{
    std::lock_guard lock(core_->mutex);
    ++core_->pasteboardCount;
    core_->pasteboardTypes = types;
    core_->pasteboardText.reset();
}

// ---------------------------------------------------------------------------------------------
// Notifications, focus and the key bus

void SimCore::fire(const SimElement& on, const QString& name, const SimElement& about, Work& work)
{
    for (const Registration& r : registrations) {
        if (r.element != on.id() || r.name != name || r.observer.expired())
            continue;
        std::weak_ptr<SimObserver> observer = r.observer;
        std::weak_ptr<SimCore> self = weak_from_this();
        const uint64_t aboutId = about.id();
        work.push_back([self, observer, aboutId, name] {
            auto core = self.lock();
            auto o = observer.lock();
            if (!core || !o || !o->isScheduled())
                return;
            o->callback()(core->handle(core->element(aboutId)), name);
        });
    }
}

void SimCore::activate(SimApp* app, bool named, Work& work)
{
    std::optional<RunningApplication> info;
    if (named) {
        frontmost = app;
        info = app->info_;
    }
    std::weak_ptr<SimCore> self = weak_from_this();
    work.push_back([self, info] {
        auto core = self.lock();
        if (core && core->workspace)
            core->workspace->announce(info);
    });
}

void SimCore::focus(SimElement& e, Work& work)
{
    SimApp* app = e.app_;
    if (frontmost != app)
        activate(app, true, work);
    SimElement* oldWindow = windowOf(liveFocused(app));
    app->focused_ = &e;
    fire(app->element(), QStringLiteral("AXFocusedUIElementChanged"), e, work);
    SimElement* window = windowOf(&e);
    if (window && window != oldWindow) {
        fire(app->element(), QStringLiteral("AXFocusedWindowChanged"), *window, work);
        fire(app->element(), QStringLiteral("AXMainWindowChanged"), *window, work);
    }
}

void SimCore::run(Work& work)
{
    Scheduler* scheduler;
    {
        std::lock_guard lock(mutex);
        scheduler = delivery;
    }
    for (auto& fn : work) {
        if (scheduler)
            scheduler->post(std::move(fn));
        else
            fn();
    }
    work.clear();
}

void SimCore::route(const InputEvent& event)
{
    std::vector<SimTap*> chain;
    {
        std::lock_guard lock(mutex);
        chain = taps;
    }
    for (SimTap* tap : chain) {
        EventTap::Callback callback;
        {
            std::lock_guard lock(mutex);
            if (std::find(taps.begin(), taps.end(), tap) == taps.end() || !tap->wants(event.type))
                continue;
            callback = tap->callback();
        }
        if (!callback(event.type, event)) {
            std::lock_guard lock(mutex);
            swallowed.append(event);
            return;
        }
    }
    Work work;
    {
        std::lock_guard lock(mutex);
        delivered.append(event);
        SimElement* field = liveFocused(frontmost);
        const bool command = event.flags & (EventFlags::Command | EventFlags::Control);
        if (event.type == EventType::KeyDown && field && field->d_->hasText && !command) {
            switch (event.keyCode) {
            case 51: deleteBackward(*field, work); break;
            case 117: deleteForward(*field, work); break;
            case 123: moveCaret(*field, -1, work); break;
            case 124: moveCaret(*field, 1, work); break;
            case 36:
            case 76:
                if (field->d_->role != QLatin1String("AXTextField"))
                    replaceSelection(*field, QStringLiteral("\n"), work);
                break;
            default:
                if (!event.unicode.isEmpty())
                    replaceSelection(*field, event.unicode, work);
            }
        }
    }
    run(work);
}

// ---------------------------------------------------------------------------------------------
// The desktop

struct SimServices {
    explicit SimServices(SimCore* core)
        : accessibility(core), workspace(core), events(core), screens(core), windows(core),
          recognizer(core, &windows), pasteboard(core)
    {
    }
    SimAccessibility accessibility;
    SimWorkspace workspace;
    SimEvents events;
    SimScreens screens;
    SimWindowList windows;
    SimTextRecognizer recognizer;
    SimPasteboard pasteboard;
};

SimDesktop::SimDesktop() : core_(std::make_shared<SimCore>())
{
    core_->screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}};
    core_->systemApp = std::make_unique<SimApp>(core_.get(), RunningApplication{});
    core_->systemApp->element_ = &core_->newElement(core_->systemApp.get(), QStringLiteral("AXSystemWide"), nullptr);
    services_ = std::make_unique<SimServices>(core_.get());
    core_->workspace = &services_->workspace;
}

SimDesktop::~SimDesktop()
{
    std::lock_guard lock(core_->mutex);
    core_->workspace = nullptr;
}

Accessibility& SimDesktop::accessibility() { return services_->accessibility; }
Workspace& SimDesktop::workspace() { return services_->workspace; }
Events& SimDesktop::events() { return services_->events; }
SimScreens& SimDesktop::screens() { return services_->screens; }
WindowList& SimDesktop::windows() { return services_->windows; }
TextRecognizer& SimDesktop::textRecognizer() { return services_->recognizer; }
SimPasteboard& SimDesktop::pasteboard() { return services_->pasteboard; }

SimApp& SimDesktop::addApp(const QString& name, const QString& bundleID, int32_t pid)
{
    std::lock_guard lock(core_->mutex);
    RunningApplication info;
    info.pid = pid ? pid : core_->nextPid++;
    if (!bundleID.isEmpty())
        info.bundleID = bundleID;
    if (!name.isEmpty())
        info.localizedName = name;
    info.bundlePath = QStringLiteral("/Applications/%1.app").arg(name.isEmpty() ? QStringLiteral("App") : name);
    auto app = std::make_unique<SimApp>(core_.get(), info);
    app->element_ = &core_->newElement(app.get(), QStringLiteral("AXApplication"), nullptr);
    // The switches that browsers and Electron-based applications offer for assistive software.
    app->element_->setSettable(QStringLiteral("AXManualAccessibility"));
    app->element_->setSettable(QStringLiteral("AXEnhancedUserInterface"));
    core_->apps.push_back(std::move(app));
    return *core_->apps.back();
}

SimApp& SimDesktop::addOwnApp(const QString& name)
{
    return addApp(name, QStringLiteral("app.moxly.Moxly"), ownPid());
}

int32_t SimDesktop::ownPid() const
{
    std::lock_guard lock(core_->mutex);
    return core_->ownPid;
}

SimApp* SimDesktop::frontmost() const
{
    std::lock_guard lock(core_->mutex);
    return core_->frontmost;
}

void SimDesktop::activate(SimApp& app)
{
    SimCore::Work work;
    {
        std::lock_guard lock(core_->mutex);
        core_->activate(&app, true, work);
    }
    core_->run(work);
}

void SimDesktop::announceActivationWithoutApp()
{
    SimCore::Work work;
    {
        std::lock_guard lock(core_->mutex);
        core_->activate(nullptr, false, work);
    }
    core_->run(work);
}

void SimDesktop::focus(SimElement& element)
{
    SimCore::Work work;
    {
        std::lock_guard lock(core_->mutex);
        core_->focus(element, work);
    }
    core_->run(work);
}

void SimDesktop::setTrusted(bool trusted)
{
    std::lock_guard lock(core_->mutex);
    core_->trusted = trusted;
}

int SimDesktop::trustPrompts() const
{
    std::lock_guard lock(core_->mutex);
    return core_->prompts;
}

void SimDesktop::setSecureInput(bool on)
{
    std::lock_guard lock(core_->mutex);
    core_->secureInput = on;
}

void SimDesktop::setCaptureAccess(bool granted)
{
    std::lock_guard lock(core_->mutex);
    core_->captureAccess = granted;
}

int SimDesktop::captureAccessRequests() const
{
    std::lock_guard lock(core_->mutex);
    return core_->captureRequests;
}

void SimDesktop::setWindowListFails(bool fails)
{
    std::lock_guard lock(core_->mutex);
    core_->windowListFails = fails;
}

void SimDesktop::setScreens(const QList<ScreenInfo>& screens)
{
    std::lock_guard lock(core_->mutex);
    core_->screens = screens;
}

void SimDesktop::setMainScreen(int index)
{
    std::lock_guard lock(core_->mutex);
    core_->mainScreen = index;
}

void SimDesktop::userKey(uint16_t keyCode, const QString& chars, uint64_t flags)
{
    InputEvent down = InputEvent::keyboard(keyCode, true);
    down.flags = flags;
    down.unicode = chars;
    InputEvent up = down;
    up.type = EventType::KeyUp;
    core_->route(down);
    core_->route(up);
}

namespace {
// Virtual key codes of a US keyboard for the characters userTypes sends.
uint16_t usKeyCode(QChar c)
{
    static const QHash<QChar, uint16_t> table = [] {
        QHash<QChar, uint16_t> t;
        const char* letters = "asdfhgzxcv?bqweryt";
        for (int i = 0; letters[i]; ++i) {
            if (letters[i] != '?')
                t.insert(QChar(letters[i]), uint16_t(i));
        }
        const std::pair<char, uint16_t> more[] = {
            {'1', 18}, {'2', 19}, {'3', 20}, {'4', 21}, {'6', 22}, {'5', 23}, {'=', 24}, {'9', 25},
            {'7', 26}, {'-', 27}, {'8', 28}, {'0', 29}, {']', 30}, {'o', 31}, {'u', 32}, {'[', 33},
            {'i', 34}, {'p', 35}, {'\n', 36}, {'l', 37}, {'j', 38}, {'\'', 39}, {'k', 40}, {';', 41},
            {'\\', 42}, {',', 43}, {'/', 44}, {'n', 45}, {'m', 46}, {'.', 47}, {'\t', 48}, {' ', 49},
            {'`', 50}};
        for (const auto& [c, code] : more)
            t.insert(QChar(c), code);
        return t;
    }();
    return table.value(c.toLower(), 0);
}
} // namespace

void SimDesktop::userTypes(const QString& text)
{
    for (const QString& c : TextUtil::characters(text)) {
        const QChar first = c.at(0);
        const uint64_t flags = first.isUpper() ? EventFlags::Shift : 0;
        userKey(usKeyCode(first), c, flags);
    }
}

void SimDesktop::userMouseDown(bool right)
{
    InputEvent e;
    e.type = right ? EventType::RightMouseDown : EventType::LeftMouseDown;
    core_->route(e);
}

void SimDesktop::disableTaps(EventType reason)
{
    std::vector<std::pair<SimTap*, EventTap::Callback>> chain;
    {
        std::lock_guard lock(core_->mutex);
        for (SimTap* tap : core_->taps) {
            tap->setEnabled(false);
            chain.emplace_back(tap, tap->callback());
        }
    }
    InputEvent e;
    e.type = reason;
    for (auto& [tap, callback] : chain)
        callback(reason, e);
}

int SimDesktop::tapCount() const
{
    std::lock_guard lock(core_->mutex);
    return int(core_->taps.size());
}

QList<InputEvent> SimDesktop::postedEvents() const
{
    std::lock_guard lock(core_->mutex);
    return core_->posted;
}

QList<InputEvent> SimDesktop::deliveredEvents() const
{
    std::lock_guard lock(core_->mutex);
    return core_->delivered;
}

QList<InputEvent> SimDesktop::swallowedEvents() const
{
    std::lock_guard lock(core_->mutex);
    return core_->swallowed;
}

void SimDesktop::clearEventLog()
{
    std::lock_guard lock(core_->mutex);
    core_->posted.clear();
    core_->delivered.clear();
    core_->swallowed.clear();
}

void SimDesktop::setClock(VirtualScheduler* clock)
{
    std::lock_guard lock(core_->mutex);
    core_->clock = clock;
    core_->clockThread = std::this_thread::get_id();
}

void SimDesktop::setDeliveryScheduler(Scheduler* scheduler)
{
    std::lock_guard lock(core_->mutex);
    core_->delivery = scheduler;
}

} // namespace moxly

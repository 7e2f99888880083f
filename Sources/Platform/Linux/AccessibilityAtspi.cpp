// libatspi's and GLib's headers first: Qt's keyword macros clash with them.
#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include "Platform/Linux/AccessibilityAtspi.h"
#include "Platform/Linux/AtspiElementRef.h"
#include "Platform/Linux/AtspiLoop.h"
#include <QFile>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <cmath>

namespace moxly {

// Focus and window events with what was made of them: QT_LOGGING_RULES="moxly.atspi.focus.debug=true".
Q_LOGGING_CATEGORY(lcFocus, "moxly.atspi.focus", QtWarningMsg)

namespace {

// Every call answers that the accessibility bus is not available.
class UnavailableElementRef final : public AXElementRef {
public:
    AXResult<AXValue> attribute(const QString&) override { return {AXError::APIDisabled, {}}; }
    AXResult<QStringList> attributeNames() override { return {AXError::APIDisabled, {}}; }
    AXResult<QStringList> parameterizedAttributeNames() override { return {AXError::APIDisabled, {}}; }
    AXResult<AXValue> parameterizedAttribute(const QString&, const AXValue&) override { return {AXError::APIDisabled, {}}; }
    AXResult<bool> isSettable(const QString&) override { return {AXError::APIDisabled, false}; }
    AXError setAttribute(const QString&, const AXValue&) override { return AXError::APIDisabled; }
    AXError setMessagingTimeout(double) override { return AXError::APIDisabled; }
    AXResult<int32_t> pid() override { return {AXError::APIDisabled, 0}; }
    bool isEqual(const AXElementRef& other) const override { return this == &other; }
    size_t hash() const override { return reinterpret_cast<size_t>(this); }
};

// The application of a process that is not known on the bus (yet: a window may be shown before
// its application's accessible tree has joined). Each question looks for it again and, once it is
// known, goes to it; until then they fail, but the focus may already be known from the bus's
// events, and is answered.
class PendingApplicationRef final : public AXElementRef {
public:
    PendingApplicationRef(AccessibilityAtspi& owner, int32_t pid) : owner_(owner), pid_(pid) {}

    AXResult<AXValue> attribute(const QString& name) override
    {
        if (const AXElement app = resolved())
            return app.attribute(name);
        if (name == QLatin1String("AXFocusedUIElement"))
            return owner_.focused(name, QString(), pid_);
        return {AXError::APIDisabled, {}};
    }
    AXResult<QStringList> attributeNames() override
    {
        const AXElement app = resolved();
        return app ? app.attributeNames() : AXResult<QStringList>{AXError::APIDisabled, {}};
    }
    AXResult<QStringList> parameterizedAttributeNames() override
    {
        const AXElement app = resolved();
        return app ? app.parameterizedAttributeNames() : AXResult<QStringList>{AXError::APIDisabled, {}};
    }
    AXResult<AXValue> parameterizedAttribute(const QString& name, const AXValue& parameter) override
    {
        const AXElement app = resolved();
        return app ? app.parameterizedAttribute(name, parameter) : AXResult<AXValue>{AXError::APIDisabled, {}};
    }
    AXResult<bool> isSettable(const QString& name) override
    {
        const AXElement app = resolved();
        return app ? app.isSettable(name) : AXResult<bool>{AXError::APIDisabled, false};
    }
    AXError setAttribute(const QString& name, const AXValue& value) override
    {
        const AXElement app = resolved();
        return app ? app.setAttribute(name, value) : AXError::APIDisabled;
    }
    AXError setMessagingTimeout(double seconds) override
    {
        timeout_ = seconds;
        if (const AXElement app = resolved())
            app.setMessagingTimeout(seconds);
        return AXError::Success;
    }
    AXResult<int32_t> pid() override { return {AXError::Success, pid_}; }
    bool isEqual(const AXElementRef& other) const override
    {
        const auto* o = dynamic_cast<const PendingApplicationRef*>(&other);
        return o && o->pid_ == pid_;
    }
    size_t hash() const override { return std::hash<int32_t>()(pid_) * 31 + 7; }

private:
    AXElement resolved()
    {
        AXElement app = owner_.knownApplication(pid_, true);
        if (app && timeout_ > 0)
            app.setMessagingTimeout(timeout_);
        return app;
    }

    AccessibilityAtspi& owner_;
    const int32_t pid_;
    std::atomic<double> timeout_{0};
};

constexpr int kStatusTimeoutMs = 1000;
// A process whose application is not on the bus is looked for again after this long at the soonest.
constexpr int64_t kLookUpAgainMs = 250;
// An application whose focus could not be found is searched again after this long at the soonest.
constexpr int64_t kSearchAgainMs = 5000;

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The session bus is there when its address is known; libdbus would otherwise try to start one.
bool sessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFile::exists(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus"));
}

} // namespace

AccessibilityAtspi::AccessibilityAtspi()
    : systemWide_(std::make_shared<UnavailableElementRef>()), relay_(std::make_unique<QObject>())
{
}

AccessibilityAtspi::~AccessibilityAtspi()
{
    {
        std::lock_guard lock(trustMutex_);
        stopping_ = true;
    }
    trustWake_.notify_all();
    if (trustWatch_.joinable())
        trustWatch_.join();
}

std::optional<bool> AccessibilityAtspi::readEnabled(std::optional<bool> set)
{
    if (!sessionBusKnown())
        return std::nullopt;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        dbus_error_free(&error);
        return std::nullopt;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    std::optional<bool> result;
    // The accessibility bus answers at all.
    DBusMessage* probe = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, probe, kStatusTimeoutMs, &error);
    dbus_message_unref(probe);
    if (reply) {
        dbus_message_unref(reply);
        const char* iface = "org.a11y.Status";
        const char* property = "IsEnabled";
        if (set) {
            DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                             "org.freedesktop.DBus.Properties", "Set");
            DBusMessageIter args, variant;
            dbus_message_iter_init_append(call, &args);
            dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &iface);
            dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &property);
            dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "b", &variant);
            dbus_bool_t value = *set;
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
            dbus_message_iter_close_container(&args, &variant);
            DBusMessage* done = dbus_connection_send_with_reply_and_block(bus, call, kStatusTimeoutMs, &error);
            dbus_message_unref(call);
            if (done)
                dbus_message_unref(done);
            dbus_error_free(&error);
        }
        DBusMessage* get = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                        "org.freedesktop.DBus.Properties", "Get");
        dbus_message_append_args(get, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
        DBusMessage* answer = dbus_connection_send_with_reply_and_block(bus, get, kStatusTimeoutMs, &error);
        dbus_message_unref(get);
        if (answer) {
            DBusMessageIter args, variant;
            if (dbus_message_iter_init(answer, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
                dbus_message_iter_recurse(&args, &variant);
                if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
                    dbus_bool_t value = FALSE;
                    dbus_message_iter_get_basic(&variant, &value);
                    result = value != 0;
                }
            }
            dbus_message_unref(answer);
        } else {
            result = false;
        }
    }
    dbus_error_free(&error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return result;
}

bool AccessibilityAtspi::isProcessTrusted()
{
    // The first question waits for the bus's answer; later ones take the watch's last answer.
    std::call_once(trustOnce_, [this] {
        takeTrust(readEnabled().value_or(false));
        trustWatch_ = std::thread([this] { watchTrust(); });
    });
    return trusted_.load() == 1 && started();
}

bool AccessibilityAtspi::isProcessTrustedWithPrompt()
{
    takeTrust(readEnabled(true).value_or(false));
    return trusted_.load() == 1 && started();
}

void AccessibilityAtspi::takeTrust(bool enabled)
{
    const int before = trusted_.exchange(enabled ? 1 : 0);
    if (enabled && before != 1) {
        // Switched on (again): applications may have changed their focus unheard.
        std::lock_guard lock(mutex_);
        searched_.clear();
    }
}

void AccessibilityAtspi::watchTrust()
{
    std::unique_lock lock(trustMutex_);
    while (!trustWake_.wait_for(lock, std::chrono::milliseconds(trustPollMs), [this] { return stopping_; })) {
        lock.unlock();
        takeTrust(readEnabled().value_or(false));
        if (trusted_.load() == 1)
            started();
        lock.lock();
    }
}

bool AccessibilityAtspi::started()
{
    {
        std::lock_guard lock(mutex_);
        if (started_)
            return true;
    }
    // libatspi ends the process when it cannot reach the bus, so it is only started once the bus
    // has answered.
    if (trusted_.load() != 1)
        return false;
    bool ok = false;
    AtspiLoop::shared().call([&] {
        {
            // Started meanwhile by another thread's call (both ran here, one after the other).
            std::lock_guard lock(mutex_);
            if (started_) {
                ok = true;
                return;
            }
        }
        const int init = atspi_init();
        ok = init == 0 || init == 1;
        if (!ok)
            return;
        // libatspi connects the bus on the process's default context, which the main thread's
        // event loop dispatches: moved to this thread's own context, so that the bus's messages
        // are read and handled here only.
        context_ = g_main_context_get_thread_default();
        atspi_set_main_context(context_);
        // Before every wait of the loop, the connections libatspi opened meanwhile become its own.
        struct Adopter {
            GSource source;
            AccessibilityAtspi* owner;
        };
        static GSourceFuncs funcs = {
            [](GSource* source, gint* timeout) -> gboolean {
                *timeout = -1;
                reinterpret_cast<Adopter*>(source)->owner->adoptConnections();
                return FALSE;
            },
            [](GSource*) -> gboolean { return FALSE; },
            [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
            nullptr, nullptr, nullptr};
        GSource* adopter = g_source_new(&funcs, sizeof(Adopter));
        reinterpret_cast<Adopter*>(adopter)->owner = this;
        g_source_attach(adopter, context_);
        g_source_unref(adopter);
        AtspiEventListener* listener = atspi_event_listener_new(
            [](AtspiEvent* event, void* owner) { static_cast<AccessibilityAtspi*>(owner)->onEvent(event); }, this, nullptr);
        for (const char* type : {"object:text-changed", "object:text-caret-moved", "object:text-selection-changed",
                                 "object:state-changed:focused", "window:activate", "window:deactivate",
                                 "object:bounds-changed"})
            atspi_event_listener_register(listener, type, nullptr);
        AXElement desktop(std::make_shared<AtspiElementRef>(*this, nullptr));
        std::lock_guard lock(mutex_);
        systemWide_ = desktop;
        started_ = true;
    });
    return ok;
}

bool AccessibilityAtspi::isFocusedFieldSecure()
{
    std::lock_guard lock(mutex_);
    return focus_.secure && (focus_.lostAt < 0 || nowMs() - focus_.lostAt <= focusReturnMs);
}

AXResult<AXValue> AccessibilityAtspi::focused(const QString& attribute, const QString& busName, int32_t pid)
{
    const int64_t now = nowMs();
    bool search = false;
    {
        std::lock_guard lock(mutex_);
        const bool known = focus_.element && (focus_.lostAt < 0 || now - focus_.lostAt <= focusReturnMs);
        const bool here = !busName.isEmpty() ? focus_.busName == busName : pid == 0 || focus_.pid == pid;
        if (known && here) {
            const AXElement& element =
                attribute == QLatin1String("AXFocusedApplication") ? focus_.application : focus_.element;
            if (element)
                return {AXError::Success, AXValue(element)};
            return {AXError::NoValue, {}};
        }
        const QString key = !busName.isEmpty() ? busName : pid ? QString::number(pid) : QString();
        auto it = searched_.find(key);
        if (it == searched_.end() || now - it->second >= kSearchAgainMs) {
            searched_[key] = now;
            search = true;
        }
    }
    if (search)
        AtspiLoop::shared().post([this, busName, pid] { searchFocus(busName, pid); });
    return {AXError::NoValue, {}};
}

AXElement AccessibilityAtspi::knownApplication(int32_t pid, bool lookUp)
{
    const int64_t now = nowMs();
    {
        std::lock_guard lock(mutex_);
        if (auto it = applications_.find(pid); it != applications_.end())
            return it->second;
        if (!lookUp)
            return {};
        auto asked = lookedUp_.find(pid);
        if (asked != lookedUp_.end() && now - asked->second < kLookUpAgainMs)
            return {};
        lookedUp_[pid] = now;
    }
    AtspiLoop::shared().post([this, pid] {
        AtspiAccessible* app = applicationOf(pid);
        if (!app)
            return;
        const AXElement element = wrap(app);
        g_object_unref(app);
        std::lock_guard lock(mutex_);
        applications_[pid] = element;
    });
    return {};
}

AXElement AccessibilityAtspi::systemWide()
{
    std::lock_guard lock(mutex_);
    return systemWide_;
}

AXElement AccessibilityAtspi::application(int32_t pid)
{
    if (!started())
        return AXElement(std::make_shared<UnavailableElementRef>());
    if (AXElement app = knownApplication(pid, true))
        return app;
    return AXElement(std::make_shared<PendingApplicationRef>(*this, pid));
}

AXResult<std::shared_ptr<AXObserver>> AccessibilityAtspi::createObserver(int32_t pid, AXObserver::Callback callback)
{
    if (!started())
        return {AXError::APIDisabled, nullptr};
    auto observer = std::make_shared<AtspiObserver>(pid, std::move(callback));
    addObserver(observer);
    return {AXError::Success, observer};
}

void AccessibilityAtspi::addObserver(const std::shared_ptr<AtspiObserver>& observer)
{
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [](const std::weak_ptr<AtspiObserver>& o) { return o.expired(); });
    observers_.push_back(observer);
}

AXElement AccessibilityAtspi::wrap(AtspiAccessible* accessible)
{
    return AXElement(std::make_shared<AtspiElementRef>(*this, accessible));
}

double AccessibilityAtspi::defaultTimeout() const
{
    std::lock_guard lock(mutex_);
    return defaultTimeout_;
}

void AccessibilityAtspi::setDefaultTimeout(double seconds)
{
    std::lock_guard lock(mutex_);
    defaultTimeout_ = seconds > 0 ? seconds : 0.25;
}

int32_t AccessibilityAtspi::pidOf(AtspiAccessible* accessible)
{
    if (!accessible)
        return 0;
    AtspiObject* object = ATSPI_OBJECT(accessible);
    const QString bus = object->app ? QString::fromUtf8(object->app->bus_name) : QString();
    auto it = pidByBusName_.find(bus);
    if (it != pidByBusName_.end())
        return it->second;
    const int32_t pid = int32_t(atspi_accessible_get_process_id(accessible, nullptr));
    if (pid > 0 && !bus.isEmpty())
        pidByBusName_[bus] = pid;
    return pid;
}

AtspiAccessible* AccessibilityAtspi::applicationOf(int32_t pid)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    AtspiAccessible* found = nullptr;
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app)
            continue;
        if (pidOf(app) == pid)
            found = app;
        else
            g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

namespace {

bool hasState(AtspiAccessible* accessible, AtspiStateType state)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    const bool answer = states && atspi_state_set_contains(states, state);
    if (states)
        g_object_unref(states);
    return answer;
}

// Depth first below `root`, active windows first, at most `budget` elements.
AtspiAccessible* findFocused(AtspiAccessible* root, int& budget)
{
    if (--budget < 0)
        return nullptr;
    if (hasState(root, ATSPI_STATE_FOCUSED))
        return static_cast<AtspiAccessible*>(g_object_ref(root));
    const int count = std::min(atspi_accessible_get_child_count(root, nullptr), 300);
    for (int i = 0; i < count && budget > 0; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(root, i, nullptr);
        if (!child)
            continue;
        const AtspiRole role = atspi_accessible_get_role(child, nullptr);
        const bool window = role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG;
        AtspiAccessible* found = nullptr;
        if (!window || hasState(child, ATSPI_STATE_ACTIVE))
            found = findFocused(child, budget);
        g_object_unref(child);
        if (found)
            return found;
    }
    return nullptr;
}

// The focused element of an application in one question, where its toolkit answers collections
// (GTK, the browsers): the application looks through its own tree. Null when it does not answer.
AtspiAccessible* findFocusedInCollection(AtspiAccessible* app)
{
    AtspiCollection* collection = atspi_accessible_get_collection_iface(app);
    if (!collection)
        return nullptr;
    AtspiStateSet* states = atspi_state_set_new(nullptr);
    atspi_state_set_add(states, ATSPI_STATE_FOCUSED);
    AtspiMatchRule* rule = atspi_match_rule_new(states, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                                                nullptr, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE);
    GError* error = nullptr;
    GArray* matches = atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
    AtspiAccessible* found = nullptr;
    if (matches) {
        for (guint i = 0; i < matches->len; ++i) {
            AtspiAccessible* match = g_array_index(matches, AtspiAccessible*, i);
            if (!found && match)
                found = static_cast<AtspiAccessible*>(g_object_ref(match));
            if (match)
                g_object_unref(match);
        }
        g_array_free(matches, TRUE);
    }
    if (error)
        g_error_free(error);
    g_object_unref(rule);
    g_object_unref(states);
    g_object_unref(collection);
    return found;
}

// The focused element of an application: by collection, else depth first.
AtspiAccessible* findFocusedIn(AtspiAccessible* app, int& budget)
{
    if (AtspiAccessible* found = findFocusedInCollection(app))
        return found;
    return findFocused(app, budget);
}

} // namespace

AtspiAccessible* AccessibilityAtspi::findFocusedElement(int32_t pid)
{
    int budget = 600;
    if (pid != 0) {
        AtspiAccessible* app = applicationOf(pid);
        if (!app)
            return nullptr;
        AtspiAccessible* found = findFocusedIn(app, budget);
        g_object_unref(app);
        return found;
    }
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = desktop ? findFocused(desktop, budget) : nullptr;
    if (desktop)
        g_object_unref(desktop);
    return found;
}

void AccessibilityAtspi::takeFocus(AtspiAccessible* accessible)
{
    rechecked_ = 0;
    if (focused_ == accessible) {
        std::lock_guard lock(mutex_);
        focus_.lostAt = -1;
        return;
    }
    if (focused_)
        g_object_unref(focused_);
    focused_ = static_cast<AtspiAccessible*>(g_object_ref(accessible));
    Focus focus;
    focus.element = wrap(accessible);
    if (AtspiAccessible* app = atspi_accessible_get_application(accessible, nullptr)) {
        focus.application = wrap(app);
        g_object_unref(app);
    }
    focus.busName = busNameOf(accessible);
    focus.pid = pidOf(accessible);
    focus.secure = atspi_accessible_get_role(accessible, nullptr) == ATSPI_ROLE_PASSWORD_TEXT;
    std::lock_guard lock(mutex_);
    if (focus.pid > 0 && focus.application)
        applications_[focus.pid] = focus.application;
    focus_ = std::move(focus);
}

void AccessibilityAtspi::focusGained(AtspiAccessible* accessible)
{
    const auto verdict = filter_.focusGained(idOf(accessible), busNameOf(accessible), nowMs());
    qCDebug(lcFocus) << "focus gained" << idOf(accessible) << "verdict" << int(verdict);
    switch (verdict) {
    case FocusChangeFilter::Verdict::announce:
        takeFocus(accessible);
        announce(accessible, {QStringLiteral("AXFocusedUIElementChanged")}, true);
        break;
    case FocusChangeFilter::Verdict::hold:
        if (held_)
            g_object_unref(held_);
        held_ = static_cast<AtspiAccessible*>(g_object_ref(accessible));
        break;
    case FocusChangeFilter::Verdict::ignore: {
        std::lock_guard lock(mutex_);
        focus_.lostAt = -1;
        break;
    }
    }
    settleLater();
}

void AccessibilityAtspi::heardFrom(AtspiAccessible* accessible)
{
    if (focused_ && idOf(accessible) == idOf(focused_))
        rechecked_ = 0;
}

void AccessibilityAtspi::readUnanswered(AtspiAccessible* accessible)
{
    if (unanswered_ || !focused_ || rechecked_ >= rechecksPerFocus || idOf(accessible) != idOf(focused_))
        return;
    unanswered_ = static_cast<AtspiAccessible*>(g_object_ref(accessible));
    unansweredSince_ = nowMs();
    recheckLater();
}

void AccessibilityAtspi::recheckLater()
{
    runLater(recheckMs, &AccessibilityAtspi::recheck);
}

void AccessibilityAtspi::runLater(int64_t ms, void (AccessibilityAtspi::*work)())
{
    struct Call {
        AccessibilityAtspi* owner;
        void (AccessibilityAtspi::*work)();
    };
    GSource* timer = g_timeout_source_new(guint(ms));
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
            const auto* call = static_cast<Call*>(data);
            (call->owner->*call->work)();
            return G_SOURCE_REMOVE;
        },
        new Call{this, work}, [](gpointer data) { delete static_cast<Call*>(data); });
    g_source_attach(timer, context_);
    g_source_unref(timer);
}

void AccessibilityAtspi::recheck()
{
    AtspiAccessible* accessible = unanswered_;
    const bool focused = focused_ && idOf(accessible) == idOf(focused_);
    bool answered = false;
    if (focused) {
        if (AtspiText* text = atspi_accessible_get_text_iface(accessible)) {
            const int ms = int(defaultTimeout() * 1000);
            atspi_set_timeout(ms, ms);
            GError* error = nullptr;
            atspi_text_get_caret_offset(text, &error);
            answered = !error;
            if (error)
                g_error_free(error);
            g_object_unref(text);
            if (!answered && nowMs() - unansweredSince_ < recheckForMs) {
                recheckLater();
                return;
            }
        }
    }
    unanswered_ = nullptr;
    qCDebug(lcFocus) << "unanswered read of" << idOf(accessible) << (answered ? "answered again" : "given up");
    if (answered) {
        ++rechecked_;
        announce(accessible, {QStringLiteral("AXSelectedTextChanged")}, false);
    }
    g_object_unref(accessible);
}

void AccessibilityAtspi::settleLater()
{
    const auto deadline = filter_.deadline();
    if (!deadline)
        return;
    runLater(std::max<int64_t>(1, *deadline - nowMs() + 1), &AccessibilityAtspi::settle);
}

void AccessibilityAtspi::settle()
{
    const auto held = filter_.expire(nowMs());
    AtspiAccessible* accessible = held_;
    held_ = nullptr;
    qCDebug(lcFocus) << "flicker over, announcing" << held.value_or(QString());
    if (held && accessible && idOf(accessible) == *held) {
        takeFocus(accessible);
        announce(accessible, {QStringLiteral("AXFocusedUIElementChanged")}, true);
    }
    if (accessible) {
        if (filter_.deadline())
            held_ = accessible; // still held: the flicker goes on
        else
            g_object_unref(accessible);
    }
    settleLater();
}

void AccessibilityAtspi::searchFocus(const QString& busName, int32_t pid)
{
    {
        // Learnt from an event since the search was asked for.
        std::lock_guard lock(mutex_);
        const bool here = !busName.isEmpty() ? focus_.busName == busName : pid == 0 || focus_.pid == pid;
        if (focus_.element && focus_.lostAt < 0 && here)
            return;
    }
    atspi_set_timeout(int(defaultTimeout() * 1000), int(defaultTimeout() * 1000));
    AtspiAccessible* found = nullptr;
    int budget = 600;
    if (busName.isEmpty()) {
        found = findFocusedElement(pid);
    } else if (AtspiAccessible* desktop = atspi_get_desktop(0)) {
        const int count = atspi_accessible_get_child_count(desktop, nullptr);
        for (int i = 0; i < count && !found; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app)
                continue;
            AtspiObject* object = ATSPI_OBJECT(app);
            if (object->app && QString::fromUtf8(object->app->bus_name) == busName)
                found = findFocusedIn(app, budget);
            g_object_unref(app);
        }
        g_object_unref(desktop);
    }
    if (!found)
        return;
    focusGained(found);
    g_object_unref(found);
}

void AccessibilityAtspi::onEvent(AtspiEvent* event)
{
    if (!event || !event->source || !event->type)
        return;
    // An application may be heard of before it is among the desktop's children.
    if (AtspiObject* object = ATSPI_OBJECT(event->source); object->app && object->app->bus)
        atspi_dbus_connection_setup_with_g_main(object->app->bus, context_);
    const QString type = QString::fromUtf8(event->type);
    QStringList names;
    bool applicationWide = false;
    if (type.startsWith(QLatin1String("object:text-changed"))) {
        names = {QStringLiteral("AXValueChanged")};
        heardFrom(event->source);
    } else if (type.startsWith(QLatin1String("object:text-caret-moved"))
               || type.startsWith(QLatin1String("object:text-selection-changed"))) {
        names = {QStringLiteral("AXSelectedTextChanged")};
        heardFrom(event->source);
    } else if (type.startsWith(QLatin1String("object:state-changed:focused"))) {
        if (event->detail1) {
            focusGained(event->source);
        } else {
            qCDebug(lcFocus) << "focus lost" << idOf(event->source);
            filter_.focusLost(idOf(event->source), nowMs());
            if (focused_ == event->source) {
                std::lock_guard lock(mutex_);
                focus_.lostAt = filter_.lostAt() >= 0 ? filter_.lostAt() : nowMs();
            }
        }
    } else if (type.startsWith(QLatin1String("window:activate"))) {
        const auto verdict = filter_.windowActivated(idOf(event->source), nowMs());
        qCDebug(lcFocus) << "window activated" << idOf(event->source) << "verdict" << int(verdict);
        if (verdict == FocusChangeFilter::Verdict::announce) {
            // A flicker this ends gives up what it held first: the focus moves before the window
            // is announced.
            if (const auto due = filter_.deadline(); due && *due <= nowMs())
                settle();
            names = {QStringLiteral("AXFocusedWindowChanged"), QStringLiteral("AXMainWindowChanged")};
            applicationWide = true;
        }
        settleLater();
    } else if (type.startsWith(QLatin1String("window:deactivate"))) {
        qCDebug(lcFocus) << "window deactivated" << idOf(event->source);
        filter_.windowDeactivated(idOf(event->source), nowMs());
        settleLater();
    } else if (type.startsWith(QLatin1String("object:bounds-changed"))) {
        names = {QStringLiteral("AXMoved")};
    }
    if (!names.isEmpty())
        announce(event->source, names, applicationWide);
}

QString AccessibilityAtspi::busNameOf(AtspiAccessible* accessible)
{
    AtspiObject* object = ATSPI_OBJECT(accessible);
    return object->app ? QString::fromUtf8(object->app->bus_name) : QString();
}

QString AccessibilityAtspi::idOf(AtspiAccessible* accessible)
{
    return busNameOf(accessible) + u'|' + QString::fromUtf8(ATSPI_OBJECT(accessible)->path);
}

void AccessibilityAtspi::adoptConnections()
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return;
    // The desktop's children are the applications libatspi knows; its list is kept without asking
    // the bus.
    for (guint i = 0; desktop->children && i < desktop->children->len; ++i) {
        auto* app = static_cast<AtspiAccessible*>(g_ptr_array_index(desktop->children, i));
        AtspiObject* object = app ? ATSPI_OBJECT(app) : nullptr;
        // Moving a connection to the context it is on already does nothing.
        if (object && object->app && object->app->bus)
            atspi_dbus_connection_setup_with_g_main(object->app->bus, context_);
    }
    g_object_unref(desktop);
}

void AccessibilityAtspi::announce(AtspiAccessible* source, const QStringList& names, bool applicationWide)
{
    const int32_t pid = pidOf(source);
    std::vector<std::shared_ptr<AtspiObserver>> observers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& weak : observers_)
            if (auto observer = weak.lock(); observer && observer->pid() == pid)
                observers.push_back(observer);
    }
    if (observers.empty())
        return;
    const AXElement element = wrap(source);
    for (const auto& observer : observers) {
        for (const QString& name : names) {
            if (!observer->wants(element, name, applicationWide))
                continue;
            std::weak_ptr<AtspiObserver> weak = observer;
            QMetaObject::invokeMethod(relay_.get(), [weak, element, name] {
                if (auto alive = weak.lock())
                    alive->deliver(element, name);
            }, Qt::QueuedConnection);
        }
    }
}

// MARK: - AtspiObserver

AXError AtspiObserver::addNotification(const AXElement& element, const QString& notification)
{
    if (element.isNull())
        return AXError::IllegalArgument;
    std::lock_guard lock(mutex_);
    for (const auto& [e, n] : registrations_)
        if (n == notification && e == element)
            return AXError::Success;
    registrations_.emplace_back(element, notification);
    return AXError::Success;
}

AXError AtspiObserver::removeNotification(const AXElement& element, const QString& notification)
{
    std::lock_guard lock(mutex_);
    const auto before = registrations_.size();
    std::erase_if(registrations_, [&](const auto& r) { return r.second == notification && r.first == element; });
    return registrations_.size() < before ? AXError::Success : AXError::Failure;
}

void AtspiObserver::schedule()
{
    std::lock_guard lock(mutex_);
    scheduled_ = true;
}

void AtspiObserver::unschedule()
{
    std::lock_guard lock(mutex_);
    scheduled_ = false;
}

bool AtspiObserver::wants(const AXElement& element, const QString& notification, bool anyElement) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [e, n] : registrations_)
        if (n == notification && (anyElement || e == element))
            return true;
    return false;
}

void AtspiObserver::deliver(const AXElement& element, const QString& notification)
{
    {
        std::lock_guard lock(mutex_);
        if (!scheduled_)
            return;
    }
    callback_(element, notification);
}

} // namespace moxly

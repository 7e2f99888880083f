#include "App/AppDelegate.h"

#include "App/StatusLine.h"
#include "App/UrlRoute.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/SiteAddress.h"
#include "Core/Settings/Stats.h"
#include "Platform/Pasteboard.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>

namespace moxly {

const QString AppDelegate::generalPane = QStringLiteral("general");
const QString AppDelegate::statisticsPane = QStringLiteral("statistics");
const QString AppDelegate::aboutPane = QStringLiteral("about");

namespace {
template <typename F> void fill(F& fn, F fallback)
{
    if (!fn)
        fn = std::move(fallback);
}
} // namespace

AppDelegate::AppDelegate(ShellServices services, QObject* parent) : QObject(parent), s_(std::move(services))
{
    Q_ASSERT(s_.main && s_.settings && s_.stats && s_.windows && s_.pasteboard);
    const auto nothing = [] {};
    fill(s_.isTrusted, std::function<bool()>([] { return false; }));
    fill(s_.engineStatus, std::function<CompletionEngine::Status()>([] { return CompletionEngine::Status{}; }));
    fill(s_.startEngineHost, std::function<void()>(nothing));
    fill(s_.startController, std::function<void()>(nothing));
    fill(s_.startUpdater, std::function<void()>(nothing));
    fill(s_.startKeyTap, std::function<void()>(nothing));
    fill(s_.attachToFrontmost, std::function<void()>(nothing));
    fill(s_.setupStatusItem, std::function<void(AppDelegate&)>([](AppDelegate&) {}));
    fill(s_.updateStatusItem, std::function<void()>(nothing));
    fill(s_.frontValues, std::function<FrontValues()>([] { return FrontValues{}; }));
    fill(s_.scheduleRefresh, std::function<void(int64_t)>([](int64_t) {}));
    fill(s_.toggleGlobally, std::function<void()>(nothing));
    fill(s_.updaterState, std::function<UpdateState()>([] { return UpdateState::idle(); }));
    fill(s_.installUpdate, std::function<void()>(nothing));
    fill(s_.checkForUpdates, std::function<void(bool)>([](bool) {}));
    fill(s_.notice, std::function<void(const QString&, const QString&)>([](const QString&, const QString&) {}));
    fill(s_.onAXQueue, std::function<void(std::function<void()>)>([](std::function<void()> job) { job(); }));
    fill(s_.diagnose, std::function<QString()>([] { return QString(); }));
    fill(s_.isPane, std::function<bool(const QString&)>([](const QString& raw) { return raw == generalPane; }));
    fill(s_.selectPane, std::function<void(const QString&)>([](const QString&) {}));
    fill(s_.onboardingContent, std::function<QWidget*(std::function<void()>)>([](std::function<void()>) { return nullptr; }));
    fill(s_.settingsContent, std::function<QWidget*()>([] { return nullptr; }));
    fill(s_.practiceContent, std::function<QWidget*()>([] { return nullptr; }));
    fill(s_.quit, std::function<void()>(nothing));
    fill(s_.startRelaunch, std::function<bool()>([] { return false; }));
}

AppDelegate::~AppDelegate()
{
    trustTimer_.cancel();
    statusRedraw_.cancel();
}

// MARK: Start-up

void AppDelegate::applicationDidFinishLaunching()
{
    if (launched_)
        return;
    launched_ = true;

    // 1. The menu of commands needs no building: each window installs its own (MainMenu).
    // 2. The status item, drawn once.
    s_.setupStatusItem(*this);
    // 3. The launch line, built only while debug logging is on.
    Log::d([this] {
        const bool trusted = s_.isTrusted();
        return QStringLiteral("launch trusted=") + Log::flag(trusted) + QStringLiteral(" model=")
            + describe(s_.engineStatus());
    });
    // 4, 5. The local engine host, then the completion controller (which starts the event tap
    // when the permission is already there).
    s_.startEngineHost();
    s_.startController();
    // 6. A new user gets the onboarding; an onboarded one only when the permission is missing.
    if (!s_.settings->hasCompletedOnboarding() || !s_.isTrusted())
        showOnboarding();
    // 7. Wait for the permission.
    watchForTrust();
    // 8. Updates.
    s_.startUpdater();
    // 9-11. Every change of the settings or the statistics redraws the status item once, 150 ms
    // after the last of a burst.
    connect(s_.settings, &Settings::willChange, this, &AppDelegate::scheduleStatusRedraw);
    connect(s_.stats, &Stats::objectWillChange, this, &AppDelegate::scheduleStatusRedraw);
}

bool AppDelegate::applicationShouldHandleReopen()
{
    showSettings(generalPane);
    return true;
}

void AppDelegate::watchForTrust()
{
    if (s_.isTrusted())
        return;
    trustTimer_ = s_.main->postAfter(trustPollMs, [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->trustTick();
    });
}

void AppDelegate::trustTick()
{
    if (!s_.isTrusted()) {
        // No limit: the poll runs until the permission is granted.
        trustTimer_ = s_.main->postAfter(trustPollMs, [self = QPointer<AppDelegate>(this)] {
            if (self)
                self->trustTick();
        });
        return;
    }
    Log::d("accessibility granted");
    trustTimer_ = {};
    s_.startKeyTap();
    s_.attachToFrontmost();
    s_.updateStatusItem();
}

void AppDelegate::scheduleStatusRedraw()
{
    statusRedraw_.cancel();
    statusRedraw_ = s_.main->postAfter(statusDebounceMs, [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->s_.updateStatusItem();
    });
}

QString AppDelegate::describe(const CompletionEngine::Status& status)
{
    return QStringLiteral("Status(isReady: ") + Log::flag(status.isReady) + QStringLiteral(", title: ")
        + Log::quoted(status.title) + QStringLiteral(", detail: ") + Log::quoted(status.detail)
        + QStringLiteral(", chip: ") + Log::quoted(status.chip) + QStringLiteral(", engineName: ")
        + Log::quoted(status.engineName) + u')';
}

// MARK: Status item

StatusInputs AppDelegate::statusInputs() const
{
    const Settings& settings = *s_.settings;
    StatusInputs in;
    in.isTrusted = s_.isTrusted;
    const CompletionEngine::Status engine = s_.engineStatus();
    in.engineReady = engine.isReady;
    in.engineTitle = engine.title;
    in.showMenuBarIcon = settings.showMenuBarIcon();
    in.completionsEnabled = settings.completionsEnabled();
    in.pausedUntil = settings.pausedUntil();
    in.showWordCountInMenuBar = settings.showWordCountInMenuBar();
    in.isEnabled = [settings = s_.settings](const std::optional<QString>& bundleID) {
        return settings->isEnabled(bundleID);
    };
    in.disabledDomains = settings.disabledDomains();
    in.toggleShortcut = settings.toggleShortcut().displayString();
    in.front = s_.frontValues();
    in.ownBundleID = UserDefaults::applicationDomain;
    in.ownPid = int32_t(QCoreApplication::applicationPid());
    in.updater = s_.updaterState();
    const DayStats today = s_.stats->today();
    in.wordsToday = today.wordsAccepted;
    in.charsToday = today.charsAccepted;
    in.now = s_.main->currentDateTime();
    return in;
}

QString AppDelegate::statusLine() const { return moxly::statusLine(statusInputs()); }

StatusIcon AppDelegate::statusIcon() const { return StatusIcon::of(statusInputs()); }

double AppDelegate::untilTomorrow() const
{
    const StatusInputs in = statusInputs();
    return StatusMenuModel::untilTomorrow(in.now, in.zone);
}

std::vector<StatusMenuEntry> AppDelegate::menuNeedsUpdate() { return StatusMenuModel::build(statusInputs(), statusActions()); }

StatusActions AppDelegate::statusActions()
{
    const QPointer<AppDelegate> self(this);
    // Runs an operation of the delegate while it lives.
    const auto weakly = [self](auto op) {
        return [self, op](auto&&... args) {
            if (self)
                op(*self, std::forward<decltype(args)>(args)...);
        };
    };
    StatusActions a;
    a.showOnboarding = weakly([](AppDelegate& d) { d.showOnboarding(); });
    a.showPlayground = weakly([](AppDelegate& d) { d.showPlayground(); });
    a.showSettings = weakly([](AppDelegate& d, const QString& pane) { d.showSettings(pane); });
    a.diagnoseFocusedField = weakly([](AppDelegate& d) { d.diagnoseFocusedField(); });
    a.quit = weakly([](AppDelegate& d) { d.terminate(); });
    a.setApp = weakly([](AppDelegate& d, const QString& bundleID, const QString& name, bool enabled) {
        d.s_.settings->setApp(bundleID, name, enabled);
    });
    a.setDomainDisabled = weakly([](AppDelegate& d, const QString& domain, bool disabled) {
        QSet<QString> domains = d.s_.settings->disabledDomains();
        // Turned on again, the site goes with every entry that names it (also one stored with a
        // scheme or a path).
        if (disabled)
            domains.insert(domain);
        else
            domains = SiteAddress::without(domains, domain);
        d.s_.settings->setDisabledDomains(domains);
    });
    a.setPausedUntil = weakly([](AppDelegate& d, const std::optional<QDateTime>& until) { d.s_.settings->setPausedUntil(until); });
    a.installNow = weakly([](AppDelegate& d) {
        d.awaitingUpdate_ = true;
        d.s_.installUpdate();
    });
    a.check = weakly([](AppDelegate& d, bool userInitiated) {
        d.awaitingUpdate_ = userInitiated;
        d.s_.checkForUpdates(userInitiated);
    });
    // The completion controller's calls run whether or not the delegate is still there.
    a.scheduleRefresh = s_.scheduleRefresh;
    a.toggleGlobally = s_.toggleGlobally;
    a.now = [main = s_.main] { return main->currentDateTime(); };
    return a;
}

void AppDelegate::updaterStateChanged(const UpdateState& state)
{
    if (!awaitingUpdate_)
        return;
    switch (state.kind()) {
    case UpdateState::Kind::checking:
    case UpdateState::Kind::available:
    case UpdateState::Kind::downloading:
        return; // still on its way
    case UpdateState::Kind::failed:
        awaitingUpdate_ = false;
        showSettings(aboutPane);
        return;
    case UpdateState::Kind::idle:
    case UpdateState::Kind::upToDate:
    case UpdateState::Kind::ready:
        awaitingUpdate_ = false;
        return;
    }
}

// MARK: Windows

void AppDelegate::present(WindowKind kind, WindowHost::Content content)
{
    const WindowSpec spec = WindowSpec::of(kind);
    WindowHost& host = *s_.windows;
    host.activate();
    if (windows_.contains(spec.key)) {
        host.raise(spec.key);
        return;
    }
    host.open(spec, std::move(content), [self = QPointer<AppDelegate>(this), key = spec.key] {
        if (!self)
            return;
        self->windows_.remove(key);
        if (self->windows_.isEmpty())
            self->s_.windows->setActivationPolicy(ActivationPolicy::accessory);
    });
    windows_.insert(spec.key);
    host.setActivationPolicy(ActivationPolicy::regular);
    host.activate();
}

void AppDelegate::showOnboarding()
{
    auto finish = [self = QPointer<AppDelegate>(this)] {
        const QString key = WindowSpec::of(WindowKind::onboarding).key;
        if (self && self->windows_.contains(key))
            self->s_.windows->close(key);
    };
    present(WindowKind::onboarding, [this, finish] { return s_.onboardingContent(finish); });
}

void AppDelegate::showSettings(const QString& pane)
{
    // Written first, so that a window already open switches to it.
    s_.selectPane(pane);
    present(WindowKind::settings, [this] { return s_.settingsContent(); });
}

void AppDelegate::showPlayground()
{
    present(WindowKind::practice, [this] { return s_.practiceContent(); });
}

// MARK: Addresses

bool AppDelegate::isAddress(const QString& argument)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(argument).hasMatch();
}

void AppDelegate::handOver(const QStringList& arguments)
{
    Log::d([&] {
        QStringList shown;
        for (const QString& argument : arguments)
            shown.append(Log::quoted(argument));
        return QStringLiteral("handed over: [") + shown.join(QStringLiteral(", ")) + u']';
    });
    QStringList urls;
    for (const QString& argument : arguments) {
        if (isAddress(argument))
            urls.append(argument);
    }
    if (urls.isEmpty())
        applicationShouldHandleReopen();
    else
        open(urls);
}

void AppDelegate::open(const QStringList& urls)
{
    for (const QString& url : urls) {
        const UrlRoute route = UrlRoute::parse(url);
        switch (route.action) {
        case UrlRoute::Action::skip:
            break;
        case UrlRoute::Action::settings:
            showSettings(s_.isPane(route.pane) ? route.pane : generalPane);
            break;
        case UrlRoute::Action::practice:
            showPlayground();
            break;
        case UrlRoute::Action::onboarding:
            showOnboarding();
            break;
        case UrlRoute::Action::diagnose:
            // Any link could start it: the report carries field text to the clipboard and the log,
            // so the user says yes first.
            s_.windows->confirm(QStringLiteral("Copy a report of the focused field to the clipboard?"),
                                QStringLiteral("Copy"), [self = QPointer<AppDelegate>(this)] {
                                    if (self)
                                        self->diagnoseFocusedField();
                                });
            break;
        }
    }
}

// MARK: Diagnostics

void AppDelegate::diagnoseFocusedField()
{
    s_.notice(QStringLiteral("Click into the field… report in 4s"), QStringLiteral("stethoscope"));
    // The steps below hold copies of the services they use, not the delegate.
    Scheduler* main = s_.main;
    Pasteboard* pasteboard = s_.pasteboard;
    auto notice = s_.notice;
    auto onAXQueue = s_.onAXQueue;
    auto diagnose = s_.diagnose;
    main->postAfter(diagnoseDelayMs, [=] {
        onAXQueue([=] {
            const QString report = diagnose();
            main->post([=] {
                pasteboard->setString(report);
                Log::d([&] { return QStringLiteral("diagnose:\n") + report; });
                notice(QStringLiteral("Diagnostics copied to clipboard"), QStringLiteral("doc.on.clipboard"));
            });
        });
    });
}

// MARK: Ending

void AppDelegate::relaunch()
{
    // A failure to start the reopen is ignored: the application ends all the same.
    s_.startRelaunch();
    terminate();
}

void AppDelegate::terminate()
{
    s_.quit();
}

} // namespace moxly

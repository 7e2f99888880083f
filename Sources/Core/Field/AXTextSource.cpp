// Attaching to the frontmost application and following its focused field.
#include "Core/Field/AXTextSource.h"
#include "Core/Field/AX.h"
#include "Core/Field/TextInserter.h"
#include "Support/Scheduler.h"
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QObject>

namespace moxly {

namespace {

const QString kFocusedUIElement = QStringLiteral("AXFocusedUIElement");
const QString kFocusedUIElementChanged = QStringLiteral("AXFocusedUIElementChanged");
const QString kFocusedWindowChanged = QStringLiteral("AXFocusedWindowChanged");
const QString kMainWindowChanged = QStringLiteral("AXMainWindowChanged");
const QString kValueChanged = QStringLiteral("AXValueChanged");
const QString kSelectedTextChanged = QStringLiteral("AXSelectedTextChanged");

std::mutex& electronLock()
{
    static std::mutex m;
    return m;
}

QHash<QString, bool>& electronCache()
{
    static QHash<QString, bool> cache;
    return cache;
}

} // namespace

const QSet<QString>& AXTextSource::chromiumBrowsers()
{
    static const QSet<QString> set = {
        QStringLiteral("com.google.Chrome"),       QStringLiteral("com.google.Chrome.canary"),
        QStringLiteral("com.brave.Browser"),       QStringLiteral("com.microsoft.edgemac"),
        QStringLiteral("company.thebrowser.Browser"), QStringLiteral("com.vivaldi.Vivaldi"),
        QStringLiteral("com.operasoftware.Opera"), QStringLiteral("ai.perplexity.comet"),
        QStringLiteral("com.openai.atlas"),        QStringLiteral("company.thebrowser.dia"),
        // On Linux an application is named by its desktop-file id, else the class of its windows'
        // WM_CLASS (Platform's ApplicationIdentity): the names of the Debian packages, the vendors'
        // packages and Flathub (whose ids for Chrome, Brave and Vivaldi are the ones above).
        QStringLiteral("chromium"), QStringLiteral("Chromium"), QStringLiteral("chromium-browser"),
        QStringLiteral("Chromium-browser"), QStringLiteral("org.chromium.Chromium"),
        QStringLiteral("google-chrome"), QStringLiteral("Google-chrome"), QStringLiteral("google-chrome-beta"),
        QStringLiteral("Google-chrome-beta"), QStringLiteral("google-chrome-unstable"),
        QStringLiteral("Google-chrome-unstable"),
        QStringLiteral("brave-browser"), QStringLiteral("Brave-browser"),
        QStringLiteral("vivaldi-stable"), QStringLiteral("Vivaldi-stable"),
        QStringLiteral("microsoft-edge"), QStringLiteral("Microsoft-edge"), QStringLiteral("microsoft-edge-beta"),
        QStringLiteral("Microsoft-edge-beta"), QStringLiteral("microsoft-edge-dev"), QStringLiteral("Microsoft-edge-dev"),
        QStringLiteral("com.microsoft.Edge"),
        QStringLiteral("opera"), QStringLiteral("Opera"),
    };
    return set;
}

const QSet<QString>& AXTextSource::browsers()
{
    static const QSet<QString> set = chromiumBrowsers()
        + QSet<QString>{
            QStringLiteral("com.apple.Safari"),    QStringLiteral("com.apple.SafariTechnologyPreview"),
            QStringLiteral("org.mozilla.firefox"), QStringLiteral("org.mozilla.firefoxdeveloperedition"),
            QStringLiteral("app.zen-browser.zen"), QStringLiteral("com.kagi.kagimacOS"),
            QStringLiteral("net.imput.helium"),
            // Linux: Firefox (Debian's ESR, Mozilla's builds, the developer edition, the snap; on
            // Flathub the id above) and Epiphany (GNOME Web).
            QStringLiteral("firefox"), QStringLiteral("Firefox"), QStringLiteral("firefox-esr"),
            QStringLiteral("firefox-developer-edition"), QStringLiteral("firefoxdeveloperedition"),
            QStringLiteral("firefox_firefox"),
            QStringLiteral("org.gnome.Epiphany"), QStringLiteral("epiphany"), QStringLiteral("Epiphany"),
            // Firefox's relatives name their windows' class after themselves (Tor Browser with a
            // space); their Flathub ids otherwise. Falkon announces its desktop-file id.
            QStringLiteral("librewolf"), QStringLiteral("LibreWolf"), QStringLiteral("io.gitlab.librewolf-community"),
            QStringLiteral("Tor Browser"), QStringLiteral("torbrowser"), QStringLiteral("org.torproject.torbrowser-launcher"),
            QStringLiteral("waterfox"), QStringLiteral("Waterfox"), QStringLiteral("net.waterfox.waterfox"),
            QStringLiteral("floorp"), QStringLiteral("Floorp"), QStringLiteral("one.ablaze.floorp"),
            QStringLiteral("org.kde.falkon"), QStringLiteral("Falkon"), QStringLiteral("falkon"),
        };
    return set;
}

AXTextSource::AXTextSource(Desktop& desktop, Scheduler& main)
    : desktop_(desktop), main_(main), ownPid_(desktop.workspace().ownProcessId()),
      context_(std::make_unique<QObject>()),
      self_(this, [](AXTextSource*) {}),
      queue_(std::make_unique<SerialQueue>(QStringLiteral("moxly.ax")))
{
}

AXTextSource::~AXTextSource()
{
    // Callbacks and queued work hold self_ weakly: from here on they find nothing. The queue is
    // stopped before any other member goes, so a snapshot still running there finishes first.
    self_.reset();
    QObject::disconnect(activation_);
    context_.reset();
    queue_.reset();
    detach();
}

std::optional<RunningApplication> AXTextSource::frontApp() const
{
    std::lock_guard guard(lock_);
    return frontApp_;
}

void AXTextSource::start()
{
    if (!activation_) {
        std::weak_ptr<AXTextSource> weak = self_;
        activation_ = QObject::connect(&desktop_.workspace(), &Workspace::applicationActivated, context_.get(),
                                       [weak](const std::optional<RunningApplication>& app) {
                                           if (auto self = weak.lock())
                                               self->attach(app);
                                       });
    }
    AX::systemWide(desktop_.accessibility()).setMessagingTimeout(messagingTimeout);
    attach(desktop_.workspace().frontmostApplication());
}

void AXTextSource::attach(const std::optional<RunningApplication>& app)
{
    detach();
    {
        std::lock_guard guard(lock_);
        frontApp_ = app;
    }
    Accessibility& ax = desktop_.accessibility();
    if (app && app->pid != ownPid_ && ax.isProcessTrusted()) {
        const AXElement appElement = ax.application(app->pid);
        appElement.setMessagingTimeout(messagingTimeout);
        {
            std::lock_guard guard(lock_);
            appElement_ = appElement;
        }
        observedPid_ = app->pid;

        appElement.setAttribute(QStringLiteral("AXManualAccessibility"), AXValue(true));
        if (app->bundleID && (chromiumBrowsers().contains(*app->bundleID) || isElectron(*app)))
            appElement.setAttribute(QStringLiteral("AXEnhancedUserInterface"), AXValue(true));

        std::weak_ptr<AXTextSource> weak = self_;
        auto created = ax.createObserver(app->pid, [weak](const AXElement& element, const QString& notification) {
            if (auto self = weak.lock())
                self->handle(notification, element);
        });
        if (created.ok() && created.value) {
            observer_ = created.value;
            for (const QString& name : {kFocusedUIElementChanged, kFocusedWindowChanged, kMainWindowChanged})
                observer_->addNotification(appElement, name);
            observer_->schedule();
            observeFocusedElement();
        }
    }
    if (onChange)
        onChange(true);
}

void AXTextSource::detach()
{
    if (observer_) {
        observer_->unschedule();
        observer_.reset();
    }
    observedPid_ = 0;
    {
        std::lock_guard guard(lock_);
        observedElement_.reset();
        appElement_.reset();
    }
    std::lock_guard guard(cacheLock_);
    staticInfo_.reset();
    styleInfo_.reset();
    domainCache_.reset();
    caretMethod_.reset();
}

bool AXTextSource::isElectron(const RunningApplication& app)
{
    if (!app.bundleID || !app.bundlePath)
        return false;
    {
        std::lock_guard guard(electronLock());
        auto it = electronCache().constFind(*app.bundleID);
        if (it != electronCache().constEnd())
            return *it;
    }
    // A macOS bundle carries the framework in Contents/Frameworks. On Linux the bundle is the
    // folder of the executable: an Electron application ships its code beside it as
    // resources/app.asar (or unpacked, resources/app/package.json; the bare runtime, which
    // Debian's packaged applications run, has resources/default_app.asar), and one built on the
    // Chromium Embedded Framework ships libcef.so.
    const QDir bundle(*app.bundlePath);
    const QDir frameworks(bundle.filePath(QStringLiteral("Contents/Frameworks")));
    bool answer = false;
    for (const QString& path :
         {frameworks.filePath(QStringLiteral("Electron Framework.framework")),
          frameworks.filePath(QStringLiteral("Chromium Embedded Framework.framework")),
          bundle.filePath(QStringLiteral("resources/app.asar")), bundle.filePath(QStringLiteral("resources/app/package.json")),
          bundle.filePath(QStringLiteral("resources/default_app.asar")), bundle.filePath(QStringLiteral("libcef.so"))})
        answer = answer || QFileInfo::exists(path);
    std::lock_guard guard(electronLock());
    electronCache().insert(*app.bundleID, answer);
    return answer;
}

void AXTextSource::handle(const QString& notification, const AXElement&)
{
    const bool focusMoved = notification == kFocusedUIElementChanged || notification == kFocusedWindowChanged
        || notification == kMainWindowChanged;
    if (focusMoved)
        observeFocusedElement();
    if (onChange)
        onChange(focusMoved);
}

void AXTextSource::observeFocusedElement()
{
    std::optional<AXElement> appElement;
    std::optional<AXElement> previous;
    {
        std::lock_guard guard(lock_);
        observeQueued_ = false;
        appElement = appElement_;
        previous = observedElement_;
    }
    if (!observer_ || !appElement)
        return;
    if (previous) {
        observer_->removeNotification(*previous, kValueChanged);
        observer_->removeNotification(*previous, kSelectedTextChanged);
        std::lock_guard guard(lock_);
        observedElement_.reset();
    }
    if (auto focused = AX::element(*appElement, kFocusedUIElement)) {
        observer_->addNotification(*focused, kValueChanged);
        observer_->addNotification(*focused, kSelectedTextChanged);
        std::lock_guard guard(lock_);
        observedElement_ = focused;
    }
}

void AXTextSource::requestReobservation()
{
    {
        std::lock_guard guard(lock_);
        if (observeQueued_)
            return;
        observeQueued_ = true;
    }
    std::weak_ptr<AXTextSource> weak = self_;
    main_.post([weak] {
        if (auto self = weak.lock())
            self->observeFocusedElement();
    });
}

void AXTextSource::snapshotAsync(std::function<void(std::optional<TextContext>)> completion)
{
    readAsync([completion = std::move(completion)](FieldRead result) { completion(std::move(result.context)); });
}

void AXTextSource::readAsync(std::function<void(FieldRead)> completion)
{
    std::weak_ptr<AXTextSource> weak = self_;
    Scheduler* main = &main_;
    queue_->async([weak, main, completion = std::move(completion)]() mutable {
        FieldRead result;
        if (auto self = weak.lock())
            result = self->read();
        main->post([completion = std::move(completion), result = std::move(result)] { completion(result); });
    });
}

void AXTextSource::insert(const QString& text, const TextContext&)
{
    TextInserter::type(desktop_.events(), text);
}

void AXTextSource::replace(int deleting, const QString& text, const TextContext&)
{
    TextInserter::deleteBackward(desktop_.events(), deleting);
    TextInserter::type(desktop_.events(), text);
}

} // namespace moxly

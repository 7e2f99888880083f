#include "Core/Completion/CompletionController.h"
#include "Core/Completion/CompletionEngine.h"
#include "Core/Completion/FixEngine.h"
#include "Core/Completion/Overlays.h"
#include "Core/Field/AXTextSource.h"
#include "Core/Field/ContextGatherer.h"
#include "Core/Field/LocalTextSource.h"
#include "Core/Field/ScreenContext.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Shortcut.h"
#include "Platform/Desktop.h"
#include "Platform/Events.h"
#include "Support/TextUtil.h"
#include <QChar>
#include <cassert>

namespace moxly {

namespace {

CompletionController* sharedController = nullptr;

bool noModifiers(uint64_t flags) { return Shortcut::Mods::fromFlags(flags) == Shortcut::Mods(); }

bool commandOrControl(uint64_t flags) { return (flags & (EventFlags::Command | EventFlags::Control)) != 0; }

// A key's characters that hold a control or format character (Escape, Delete, arrows …) type nothing.
bool typesText(const QString& chars)
{
    if (chars.isEmpty())
        return false;
    for (const char32_t u : chars.toUcs4()) {
        const auto category = QChar::category(u);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return false;
    }
    return true;
}

bool isBlank(const QString& c)
{
    return c == QLatin1String("\t") || (c.size() >= 1 && QChar::category(TextUtil::firstCodePoint(c)) == QChar::Separator_Space);
}

} // namespace

QString CompletionController::trimmedOfBlanks(const QString& s) { return TextUtil::trim(s, isBlank); }

CompletionController::Engine CompletionController::Engine::of(CompletionEngine& engine)
{
    Engine e;
    e.complete = [&engine](const CompletionRequest& request, const CancelToken& cancel) {
        return engine.complete(request, cancel);
    };
    e.prewarm = [&engine] { engine.prewarm(); };
    e.engineName = [&engine] { return engine.status().engineName; };
    e.proofread = [&engine](const QString& sentence, const CancelToken& cancel) {
        return FixEngine::proofread(sentence, cancel, engine.model());
    };
    return e;
}

CompletionController::CompletionController(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)), settings_(*env_.settings), main_(*env_.main),
      ax_(*env_.axSource), lastKeyAt_(env_.main->now()), self_(this, [](CompletionController*) {})
{
}

CompletionController::~CompletionController()
{
    self_.reset();
    pauseTimer_.cancel();
    debounceWork_.cancel();
    if (generation_)
        generation_->cancel();
    if (fixTask_)
        fixTask_->cancel();
    if (sharedController == this)
        sharedController = nullptr;
}

CompletionController& CompletionController::shared()
{
    assert(sharedController && "the controller is installed at start-up");
    return *sharedController;
}

bool CompletionController::hasShared() { return sharedController != nullptr; }

void CompletionController::setShared(CompletionController* controller) { sharedController = controller; }

void CompletionController::start()
{
    std::weak_ptr<CompletionController> weak = self_;
    ax_.onChange = [weak](bool focusMoved) {
        if (const auto c = weak.lock()) {
            if (focusMoved)
                c->focusDidChange();
            else
                c->scheduleRefresh(0);
        }
    };
    ax_.start();
    env_.keyTap->onKeyDown = [weak](uint16_t code, uint64_t flags, const QString& chars) {
        const auto c = weak.lock();
        return c ? c->handleKey(code, flags, chars) : KeyTap::Decision::pass;
    };
    env_.keyTap->onKeyObserved = [weak](uint16_t, uint64_t, const QString&) {
        if (const auto c = weak.lock())
            c->observeKey();
    };
    env_.keyTap->onMouseDown = [weak] {
        if (const auto c = weak.lock()) {
            c->cancelFixRead();
            c->clear();
            c->scheduleRefresh(clickDelayMs);
        }
    };
    (void)env_.keyTap->start();
    env_.engine.prewarm();

    schedulePauseCheck();
}

void CompletionController::schedulePauseCheck()
{
    pauseTimer_.cancel();
    std::weak_ptr<CompletionController> weak = self_;
    pauseTimer_ = main_.postAfter(pauseCheckMs, [weak] {
        if (const auto c = weak.lock()) {
            c->expirePause();
            c->schedulePauseCheck();
        }
    });
}

void CompletionController::expirePause()
{
    const auto until = settings_.pausedUntil();
    if (until && *until <= main_.currentDateTime())
        settings_.setPausedUntil(std::nullopt);
}

bool CompletionController::acceptKeysHonoured() const
{
    return settings_.tabShortcutsEnabled() || activeLocal() != nullptr;
}

KeyTap::Decision CompletionController::handleKey(uint16_t code, uint64_t flags, const QString& chars)
{
    using Decision = KeyTap::Decision;
    cancelFixRead();
    if (settings_.toggleShortcut().matches(code, flags)) {
        toggleGlobally();
        return Decision::consume;
    }
    if (settings_.forceShortcut().matches(code, flags)) {
        dismissed_.reset();
        clear();
        refresh(true);
        return Decision::consume;
    }
    lastKeyAt_ = main_.now();

    // Nothing is typed into a secure field: what shows goes, and the key is the application's.
    if (env_.desktop->events().isSecureInputEnabled()) {
        clear();
        hideFix();
        scheduleRefresh(typingDelayMs);
        return Decision::pass;
    }

    const bool isAcceptKey =
        settings_.acceptWordShortcut().matches(code, flags) || settings_.acceptFullShortcut().matches(code, flags);
    const bool plainEscape = code == escapeKey && noModifiers(flags);

    if (pendingFix_ && env_.fixCard->isVisible()) {
        if (isAcceptKey && acceptKeysHonoured()) {
            if (lastCtx_)
                applyFixAfterRead(pendingFix_->fix, *lastCtx_);
            return Decision::consume;
        }
        if (plainEscape) {
            dismissFix();
            return Decision::consume;
        }
        hideFix();
    }

    if (suggestion_ && !displayed_.isEmpty() && env_.ghost->isVisible()) {
        if (acceptKeysHonoured()) {
            if (settings_.acceptWordShortcut().matches(code, flags)) {
                acceptWord();
                return Decision::consume;
            }
            if (settings_.acceptFullShortcut().matches(code, flags)) {
                acceptFull();
                return Decision::consume;
            }
        }
        if (plainEscape) {
            // Where the caret is in the field: what was accepted or typed through and no snapshot
            // has shown yet has moved it on.
            if (lastCtx_)
                dismissed_ = Dismissal{lastCtx_->fieldKey, caretNow()};
            switch (settings_.escapeBehavior()) {
            case EscapeBehavior::dismiss:
                clear();
                return Decision::consume;
            case EscapeBehavior::pauseInApp:
                if (lastCtx_ && lastCtx_->bundleID)
                    pausedApps_.insert(*lastCtx_->bundleID);
                clear();
                return Decision::consume;
            case EscapeBehavior::passthrough:
                clear();
                return Decision::pass;
            }
        }
        if (commandOrControl(flags)) {
            clear();
            scheduleRefresh(shortcutDelayMs);
            return Decision::pass;
        }
        // Typing: move the ghost text on at once when the key types what it proposes.
        const qsizetype typed = TextUtil::characterCount(chars);
        QString rest;
        if (typesText(chars) && displayed_.startsWith(chars) && typed < TextUtil::characterCount(displayed_))
            rest = TextUtil::dropFirst(displayed_, typed);
        if (!trimmedOfBlanks(rest).isEmpty()) {
            displayed_ = rest;
            noteTyped(chars);
            env_.ghost->consumeOptimistically(chars, rest);
        } else {
            env_.ghost->hide();
            displayed_.clear();
        }
        scheduleRefresh(typingDelayMs);
        return Decision::pass;
    }

    scheduleRefresh(typingDelayMs);
    return Decision::pass;
}

void CompletionController::observeKey()
{
    cancelFixRead();
    lastKeyAt_ = main_.now();
    if (pendingFix_ && env_.fixCard->isVisible())
        hideFix();
    if (!displayed_.isEmpty() && env_.ghost->isVisible()) {
        env_.ghost->hide();
        displayed_.clear();
    }
    scheduleRefresh(typingDelayMs);
}

void CompletionController::scheduleRefresh(int64_t afterMs)
{
    if (refreshScheduled_ && afterMs < mergeBelowMs)
        return;
    refreshScheduled_ = true;
    std::weak_ptr<CompletionController> weak = self_;
    main_.postAfter(afterMs, [weak] {
        if (const auto c = weak.lock()) {
            c->refreshScheduled_ = false;
            c->refresh(false);
        }
    });
}

std::shared_ptr<LocalTextSource> CompletionController::activeLocal() const
{
    auto local = localSource_.lock();
    return local && local->isActive() ? local : nullptr;
}

void CompletionController::snapshotActive(std::function<void(FieldRead)> done)
{
    if (const auto local = activeLocal())
        done(FieldRead::of(local->snapshot()));
    else
        ax_.readAsync(std::move(done));
}

void CompletionController::refresh(bool force)
{
    if (force)
        pendingForce_ = true;
    if (snapshotRunning_) {
        snapshotDirty_ = true;
        return;
    }
    snapshotRunning_ = true;
    snapshotDirty_ = false;
    const int64_t start = main_.now();
    const uint64_t typings = typings_;
    std::weak_ptr<CompletionController> weak = self_;
    snapshotActive([weak, start, typings](FieldRead read) {
        const auto c = weak.lock();
        if (!c)
            return;
        c->snapshotRunning_ = false;
        if (c->snapshotDirty_) {
            c->refresh(false);
            return;
        }
        // A fix is about to change the field: read it again after the fix.
        if (c->fixRead_) {
            c->scheduleRefresh(behindRetryMs);
            return;
        }
        // Older than what was typed into the field, or not read while its keys may be on their
        // way: another one, once the keys had time to arrive. A forced request stays forced.
        if (c->isBehind(read, typings)) {
            c->scheduleRefresh(behindRetryMs);
            return;
        }
        const bool force = c->pendingForce_;
        c->pendingForce_ = false;
        c->apply(read.context, force, double(c->main_.now() - start));
    });
}

void CompletionController::focusDidChange()
{
    clear();
    hideFix();
    dismissed_.reset();
    // A "suggest now" belongs to the field it was asked in: a snapshot still on its way may
    // already show the field that has the focus now.
    pendingForce_ = false;
    endTyping(std::nullopt);
    env_.context->clearCache();
    const std::optional<RunningApplication> app = ax_.frontApp();
    const std::optional<QString> bundle = app ? app->bundleID : std::nullopt;
    if (bundle != lastBundle_) {
        pausedApps_.clear();
        lastBundle_ = bundle;
    }
    setFrontAppName(app && app->localizedName ? *app->localizedName : QString());
    setFrontBundleID(bundle);
    frontPid_ = app ? std::optional<int32_t>(app->pid) : std::nullopt;
    env_.engine.prewarm();
    scheduleRefresh(shortcutDelayMs);

    std::weak_ptr<CompletionController> weak = self_;
    main_.postAfter(prefetchDelayMs, [weak] {
        const auto c = weak.lock();
        if (!c)
            return;
        c->snapshotActive([weak](FieldRead read) {
            const auto c = weak.lock();
            const std::optional<TextContext>& ctx = read.context;
            // Nothing is read ahead where no completion could run.
            if (!c || !ctx || !c->mayReadAhead(*ctx))
                return;
            (void)c->env_.context->windowText(*ctx);
            c->env_.screen->refresh(*ctx);
        });
    });
}

void CompletionController::toggleGlobally()
{
    bool on;
    if (settings_.isPaused()) {
        settings_.setPausedUntil(std::nullopt);
        on = true;
    } else {
        on = !settings_.completionsEnabled();
    }
    settings_.setCompletionsEnabled(on);
    if (!on) {
        clear();
        hideFix();
    }
    if (on)
        env_.hud->show(QStringLiteral("Completions On"), QStringLiteral("text.cursor"));
    else
        env_.hud->show(QStringLiteral("Completions Off"), QStringLiteral("pause.circle"));
    scheduleRefresh(0);
}

void CompletionController::clear()
{
    ++generationToken_;
    if (generation_)
        generation_->cancel();
    generation_.reset();
    debounceWork_.cancel();
    pendingKey_.reset();
    suggestion_.reset();
    displayed_.clear();
    if (env_.ghost->isVisible())
        env_.ghost->hide();
}

void CompletionController::hideFix()
{
    if (fixTask_)
        fixTask_->cancel();
    fixTask_.reset();
    pendingFix_.reset();
    if (env_.fixCard->isVisible())
        env_.fixCard->hide();
}

void CompletionController::setFrontAppName(const QString& name)
{
    if (name == frontAppName_)
        return;
    frontAppName_ = name;
    emit frontAppNameChanged(name);
}

void CompletionController::setFrontBundleID(const std::optional<QString>& bundleID)
{
    if (bundleID == frontBundleID_)
        return;
    frontBundleID_ = bundleID;
    emit frontBundleIDChanged(bundleID);
}

void CompletionController::setFrontDomain(const std::optional<QString>& domain)
{
    if (domain == frontDomain_)
        return;
    frontDomain_ = domain;
    emit frontDomainChanged(domain);
}

} // namespace moxly

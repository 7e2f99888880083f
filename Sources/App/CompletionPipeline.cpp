#include "App/CompletionPipeline.h"

#include "Core/Completion/CompletionController.h"
#include "Core/Completion/CompletionEngine.h"
#include "Core/Field/ContextGatherer.h"
#include "Core/Field/KeyTap.h"
#include "Core/Field/ScreenContext.h"
#include "Core/Settings/Memory.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "Platform/Desktop.h"
#include "Support/Scheduler.h"
#include "Support/ThreadPool.h"
#include "UI/Overlays/FixOverlayPanel.h"
#include "UI/Overlays/GhostOverlayPanel.h"
#include "UI/Overlays/HUDPanel.h"
#include "UI/Overlays/OverlayServices.h"
#include "UI/Overlays/QtTextMetrics.h"

#include <QGuiApplication>
#include <QWindow>

namespace moxly {

CompletionPipeline::CompletionPipeline(AXTextSource& axSource) : axSource_(axSource) {}

CompletionPipeline::~CompletionPipeline()
{
    if (controller_ && CompletionController::hasShared() && &CompletionController::shared() == controller_.get())
        CompletionController::setShared(nullptr);
    // The session's tap outlives the pipeline, but its thread must not run on into the program's
    // exit, where the tables it reads are destroyed.
    if (controller_ || keyTapStarted_)
        KeyTap::shared().stop();
}

void CompletionPipeline::start(const Adjust& adjust)
{
    if (controller_)
        return;
    Desktop& desktop = Desktop::shared();
    OverlayServices overlays;
    overlays.scheduler = &QtScheduler::shared();
    overlays.settings = &Settings::shared();
    overlays.screens = &desktop.screens();
    overlays.metrics = &QtTextMetrics::shared();
    // The keys the overlays act on are held from just before either shows until both are gone.
    overlays.shownChanged = [this](bool shown) {
        KeyTap::shared().setOverlayShown(shown || (ghost_ && ghost_->isVisible()) || (fixCard_ && fixCard_->isVisible()));
    };
    ghost_ = std::make_unique<GhostOverlayPanel>(overlays);
    fixCard_ = std::make_unique<FixOverlayPanel>(overlays);
    hud_ = std::make_unique<HUDPanel>(overlays);

    CompletionController::Environment env;
    env.settings = &Settings::shared();
    env.desktop = &desktop;
    env.main = &QtScheduler::shared();
    env.axSource = &axSource_;
    env.keyTap = &KeyTap::shared();
    env.context = &ContextGatherer::shared();
    env.screen = &ScreenContext::shared();
    env.engine = CompletionController::Engine::of(CompletionEngine::shared());
    env.ghost = ghost_.get();
    env.fixCard = fixCard_.get();
    env.hud = hud_.get();
    env.stats = &Stats::shared();
    env.memory = &Memory::shared();
    env.pool = [](std::function<void()> job) { ThreadPool::shared().async(std::move(job)); };
    if (adjust)
        adjust(env);
    controller_ = std::make_unique<CompletionController>(std::move(env));
    CompletionController::setShared(controller_.get());

    Settings& settings = Settings::shared();
    KeyTap& tap = KeyTap::shared();
    tap.onTakenKeysChanged = [&settings](const QList<KeyChord>& taken) {
        QList<Shortcut> shortcuts;
        for (const KeyChord& chord : taken)
            shortcuts << Shortcut::of(chord);
        settings.setTakenShortcuts(shortcuts);
    };
    const auto holdKeys = [&settings, &tap] {
        const HeldKeys keys = swallowableKeys(settings, QGuiApplication::focusWindow() != nullptr);
        tap.setSwallowableKeys(keys.always, keys.whileShown);
    };
    holdKeys();
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &shortcutWatch_,
                     [holdKeys, focused = QGuiApplication::focusWindow() != nullptr](QWindow* now) mutable {
                         if ((now != nullptr) == focused)
                             return;
                         focused = now != nullptr;
                         holdKeys();
                     });
    for (auto signal : {&Settings::acceptWordShortcutChanged, &Settings::acceptFullShortcutChanged,
                        &Settings::toggleShortcutChanged, &Settings::forceShortcutChanged})
        QObject::connect(&settings, signal, &shortcutWatch_, holdKeys);
    QObject::connect(&settings, &Settings::tabShortcutsEnabledChanged, &shortcutWatch_, holdKeys);
    controller_->start();
}

CompletionPipeline::HeldKeys CompletionPipeline::swallowableKeys(const Settings& settings, bool ownWindowFocused)
{
    const auto add = [](QList<KeyChord>& keys, const Shortcut& s) {
        if (!keys.contains(s.chord()))
            keys << s.chord();
    };
    HeldKeys held;
    for (const Shortcut& s : {settings.toggleShortcut(), settings.forceShortcut()})
        add(held.always, s);
    // The accept keys act only while they are honoured. The practice field honours them always:
    // held while a window of the program has the focus, they never reach its text as well.
    if (settings.tabShortcutsEnabled() || ownWindowFocused)
        for (const Shortcut& s : {settings.acceptWordShortcut(), settings.acceptFullShortcut()})
            add(held.whileShown, s);
    add(held.whileShown, Shortcut(CompletionController::escapeKey));
    // A key held at any time needs no second hold.
    held.whileShown.removeIf([&](const KeyChord& key) { return held.always.contains(key); });
    return held;
}

void CompletionPipeline::startKeyTap()
{
    keyTapStarted_ = true;
    (void)KeyTap::shared().start();
}

void CompletionPipeline::notice(const QString& text, const QString& symbol)
{
    if (hud_)
        hud_->show(text, symbol);
}

bool CompletionPipeline::ghostVisible() const { return ghost_ && ghost_->isVisible(); }

} // namespace moxly

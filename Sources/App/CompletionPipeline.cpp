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

namespace moxly {

CompletionPipeline::CompletionPipeline(AXTextSource& axSource) : axSource_(axSource) {}

CompletionPipeline::~CompletionPipeline()
{
    if (controller_ && CompletionController::hasShared() && &CompletionController::shared() == controller_.get())
        CompletionController::setShared(nullptr);
}

void CompletionPipeline::start(const Adjust& adjust)
{
    if (controller_)
        return;
    Desktop& desktop = Desktop::shared();
    const OverlayServices overlays{&QtScheduler::shared(), &Settings::shared(), &desktop.screens(), &QtTextMetrics::shared()};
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
    const auto holdKeys = [&settings] { KeyTap::shared().setSwallowableKeys(swallowableKeys(settings)); };
    holdKeys();
    for (auto signal : {&Settings::acceptWordShortcutChanged, &Settings::acceptFullShortcutChanged,
                        &Settings::toggleShortcutChanged, &Settings::forceShortcutChanged})
        QObject::connect(&settings, signal, &shortcutWatch_, holdKeys);
    controller_->start();
}

QList<KeyChord> CompletionPipeline::swallowableKeys(const Settings& settings)
{
    const auto chord = [](const Shortcut& s) {
        uint64_t flags = 0;
        if (s.modifiers.rawValue & Shortcut::command)
            flags |= EventFlags::Command;
        if (s.modifiers.rawValue & Shortcut::option)
            flags |= EventFlags::Option;
        if (s.modifiers.rawValue & Shortcut::control)
            flags |= EventFlags::Control;
        if (s.modifiers.rawValue & Shortcut::shift)
            flags |= EventFlags::Shift;
        return KeyChord{s.keyCode, flags};
    };
    constexpr uint16_t escape = 53;
    QList<KeyChord> keys;
    for (const Shortcut& s : {settings.acceptWordShortcut(), settings.acceptFullShortcut(), settings.toggleShortcut(),
                              settings.forceShortcut(), Shortcut(escape)})
        if (!keys.contains(chord(s)))
            keys << chord(s);
    return keys;
}

void CompletionPipeline::startKeyTap() { (void)KeyTap::shared().start(); }

void CompletionPipeline::notice(const QString& text, const QString& symbol)
{
    if (hud_)
        hud_->show(text, symbol);
}

bool CompletionPipeline::ghostVisible() const { return ghost_ && ghost_->isVisible(); }

} // namespace moxly

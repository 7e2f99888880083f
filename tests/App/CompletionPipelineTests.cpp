// The keys the running program's tap holds for the controller.
#include "App/CompletionPipeline.h"
#include "Core/Settings/Settings.h"
#include "Platform/UserDefaults.h"
#include "Support/Scheduler.h"
#include <gtest/gtest.h>

using namespace moxly;

TEST(CompletionPipeline, HoldsTheShortcutsInForceAndEscape)
{
    InMemoryUserDefaults defaults;
    VirtualScheduler clock;
    Settings settings{Settings::Environment{&defaults, &clock, nullptr, [] { return false; }, [] { return QString(); }}};
    // Tab, the key left of 1, Control-Option-C, Option-Tab and Escape.
    const QList<KeyChord> defaultsHeld = {{48, 0}, {50, 0}, {8, EventFlags::Control | EventFlags::Option},
                                          {48, EventFlags::Option}, {53, 0}};
    EXPECT_EQ(CompletionPipeline::swallowableKeys(settings), defaultsHeld);

    // A shortcut moved to Escape is held once; Command and Shift are kept.
    settings.setAcceptFullShortcut(Shortcut(53));
    settings.setToggleShortcut(Shortcut(8, {Shortcut::command, Shortcut::shift}));
    const QList<KeyChord> changed = {{48, 0}, {53, 0}, {8, EventFlags::Command | EventFlags::Shift}, {48, EventFlags::Option}};
    EXPECT_EQ(CompletionPipeline::swallowableKeys(settings), changed);
}

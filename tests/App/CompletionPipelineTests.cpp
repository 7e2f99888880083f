// The keys the running program's tap holds for the controller.
#include "App/CompletionPipeline.h"
#include "Core/Settings/Settings.h"
#include "Platform/UserDefaults.h"
#include "Support/Scheduler.h"
#include <gtest/gtest.h>

using namespace moxly;

TEST(CompletionPipeline, HoldsTheAnytimeShortcutsAlwaysAndTheAcceptKeysAndEscapeWhileShown)
{
    InMemoryUserDefaults defaults;
    VirtualScheduler clock;
    Settings settings{Settings::Environment{&defaults, &clock, nullptr, [] { return false; }, [] { return QString(); }}};
    using Held = CompletionPipeline::HeldKeys;
    const uint64_t controlAlt = EventFlags::Control | EventFlags::Option;
    // Control-Alt-C and Control-Alt-Space at any time; Tab, the key left of 1 and Escape while shown.
    EXPECT_EQ(CompletionPipeline::swallowableKeys(settings),
              (Held{{{8, controlAlt}, {49, controlAlt}}, {{48, 0}, {50, 0}, {53, 0}}}));

    // A shortcut moved to Escape is held once; Command and Shift are kept; a key held at any time
    // is not held again while shown.
    settings.setAcceptFullShortcut(Shortcut(53));
    settings.setToggleShortcut(Shortcut(8, {Shortcut::command, Shortcut::shift}));
    settings.setForceShortcut(Shortcut(48));
    EXPECT_EQ(CompletionPipeline::swallowableKeys(settings),
              (Held{{{8, EventFlags::Command | EventFlags::Shift}, {48, 0}}, {{53, 0}}}));

    // Accept keys switched off: only Escape waits for something shown, except in the program's
    // own window, whose practice field honours the accept keys always.
    settings.setForceShortcut(Settings::defaultForceShortcut);
    settings.setTabShortcutsEnabled(false);
    EXPECT_EQ(CompletionPipeline::swallowableKeys(settings),
              (Held{{{8, EventFlags::Command | EventFlags::Shift}, {49, controlAlt}}, {{53, 0}}}));
    EXPECT_EQ(CompletionPipeline::swallowableKeys(settings, true),
              (Held{{{8, EventFlags::Command | EventFlags::Shift}, {49, controlAlt}}, {{48, 0}, {53, 0}}}));
}

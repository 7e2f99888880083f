// What the controller reads of a field whose application or site the user turned off: no window
// text and no screen capture ahead of time, and no "suggest now" carried over from the field it
// was asked in.
#include "ControllerFixture.h"
#include "Platform/Events.h"
#include <future>

using namespace moxly;
using namespace moxly::test;

namespace {

// Control-Option-Space: "suggest now".
constexpr uint16_t kSuggestNowKey = 49;
constexpr uint64_t kSuggestNowFlags = EventFlags::Control | EventFlags::Option;

class RulesHarness : public ControllerHarness {
public:
    // Moves the clock millisecond by millisecond and lets snapshots arrive, without running the
    // window walks and captures that were started.
    void pump(int64_t ms)
    {
        for (int64_t i = 0; i <= ms; ++i) {
            if (i > 0)
                desk.clock.advance(1);
            ax.queue().sync([] {});
            desk.clock.runUntilIdle();
        }
    }
};

} // namespace

TEST(ControllerRules, TheFocusPrefetchRunsOnlyWhereACompletionCouldRun)
{
    struct Case {
        const char* name;
        bool inBrowser;
        std::function<void(RulesHarness&)> setUp;
        bool readsAhead;
    };
    const Case cases[] = {
        {"an application that is on", false, [](RulesHarness&) {}, true},
        {"a page whose site is on", true, [](RulesHarness&) {}, true},
        {"an application turned off",
         false,
         [](RulesHarness& t) { t.desk.settings.setApp(QStringLiteral("com.example.vault"), QStringLiteral("Vault"), false); },
         false},
        {"completions switched off", false, [](RulesHarness& t) { t.desk.settings.setCompletionsEnabled(false); }, false},
        {"completions paused",
         false,
         [](RulesHarness& t) { t.desk.settings.setPausedUntil(t.desk.clock.currentDateTime().addSecs(3600)); },
         false},
        {"a site turned off",
         true,
         [](RulesHarness& t) { t.desk.settings.setDisabledDomains({QStringLiteral("bank.example")}); },
         false},
        {"a site stored as it was typed, as an address",
         true,
         [](RulesHarness& t) { t.desk.settings.setDisabledDomains({QStringLiteral("bank.example/")}); },
         false},
        {"secure input", false, [](RulesHarness& t) { t.desk.sim.setSecureInput(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RulesHarness t;
        t.desk.settings.setUseWindowContext(true);
        t.desk.settings.setUseScreenshotContext(true);
        t.desk.sim.setCaptureAccess(true);
        c.setUp(t);

        SimElement* field;
        if (c.inBrowser) {
            SimApp& app = t.desk.sim.addApp(QStringLiteral("Firefox"), QStringLiteral("firefox-esr"));
            SimElement& page = app.addWindow(QStringLiteral("Bank"), QRectF(100, 100, 800, 600))
                                   .addChild(QStringLiteral("AXWebArea"));
            page.set(QStringLiteral("AXURL"), QStringLiteral("https://www.bank.example/login"));
            field = &page.addTextArea(QStringLiteral("H"), QRectF(120, 140, 600, 300));
        } else {
            SimApp& app = t.desk.sim.addApp(QStringLiteral("Vault"), QStringLiteral("com.example.vault"));
            SimElement& window = app.addWindow(QStringLiteral("Entries"), QRectF(100, 100, 800, 600));
            window.addStaticText(QStringLiteral("secret"));
            field = &window.addTextField(QStringLiteral("H"), QRectF(120, 140, 600, 30));
        }
        field->select(1);
        t.desk.sim.focus(*field);
        t.controller->start();
        t.pump(CompletionController::prefetchDelayMs + 50);

        ASSERT_TRUE(t.controller->lastCtx()) << "the field itself was looked at";
        EXPECT_EQ(t.walks.pending() > 0, c.readsAhead) << "window walk";
        EXPECT_EQ(t.captures.pending() > 0, c.readsAhead) << "screen capture";
    }
}

TEST(ControllerRules, AFocusChangeEndsAPendingSuggestNow)
{
    for (const bool focusMoves : {false, true}) {
        SCOPED_TRACE(focusMoves ? "the focus moves to a terminal first" : "the focus stays");
        RulesHarness t;
        // Nothing is generated unasked: every request to the engine comes from the force.
        t.desk.settings.setOnlyOnDemand(true);
        SimApp& mail = t.desk.sim.addApp(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"));
        SimElement& draft = mail.addWindow(QStringLiteral("Draft"), QRectF(100, 100, 800, 600))
                                .addTextArea(QStringLiteral("Dear Ann, thanks"), QRectF(120, 140, 600, 300));
        draft.select(16);
        // A terminal: off unless the user turns it on.
        SimApp& terminal = t.desk.sim.addApp(QStringLiteral("Terminal"), QStringLiteral("org.gnome.Terminal"));
        SimElement& shell = terminal.addWindow(QStringLiteral("bash"), QRectF(100, 100, 800, 600))
                                .addTextArea(QStringLiteral("$ sudo rm -rf /tmp/x && echo"), QRectF(120, 140, 600, 300));
        shell.select(29);
        ASSERT_FALSE(t.desk.settings.isEnabled(QStringLiteral("org.gnome.Terminal")));
        t.desk.sim.focus(draft);
        t.controller->start();
        t.pump(200);
        t.pool.runAll();
        t.requests.clear();

        // The snapshot of the forced request waits on the Accessibility queue.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        t.ax.queue().async([released] { released.wait(); });
        EXPECT_EQ(t.key(kSuggestNowKey, QStringLiteral(" "), kSuggestNowFlags), KeyTap::Decision::consume);
        if (focusMoves)
            t.desk.sim.focus(shell);
        release.set_value();
        t.pump(CompletionController::prefetchDelayMs + 50);
        t.settle();

        EXPECT_EQ(t.requests.size(), focusMoves ? 0 : 1);
        if (focusMoves) {
            EXPECT_FALSE(t.ghost.visible);
        }
    }
}

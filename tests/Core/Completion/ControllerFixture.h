#pragma once
// The completion controller on the simulated desktop and a virtual clock, with recording overlays,
// a scripted engine whose calls wait on a hand-run pool, and the practice window's source over a
// fake view (synchronous snapshots) or the Accessibility source over a simulated field.
#include "Core/Completion/CompletionController.h"
#include "Core/Completion/FixEngine.h"
#include "Core/Completion/Overlays.h"
#include "Core/Completion/Sanitizer.h"
#include "Core/Field/AXTextSource.h"
#include "Core/Field/ContextFixtures.h"
#include "Core/Field/ContextGatherer.h"
#include "Core/Field/FakeLocalTextView.h"
#include "Core/Field/KeyTap.h"
#include "Core/Field/LocalTextSource.h"
#include "Core/Field/ScreenContext.h"
#include "Core/Settings/Memory.h"
#include "Core/Settings/Stats.h"
#include "Platform/Sim/FakeSpellChecker.h"
#include "Platform/Sim/ScriptedLanguageRecognizer.h"
#include "Platform/Sim/ScriptedSystemModel.h"
#include <gtest/gtest.h>
#include <deque>

namespace moxly::test {

// What the Escape key types.
inline const QString kEsc = QStringLiteral("\x1b");

class FakeGhost final : public GhostOverlay {
public:
    struct Shown {
        QString text;
        bool fadeIn;
        bool operator==(const Shown&) const = default;
    };
    bool visible = false;
    QList<Shown> shows;
    int hides = 0;
    QList<QStringList> consumed; // typed, remaining

    bool isVisible() const override { return visible; }
    void show(const QString& text, const TextContext&, bool fadeIn) override
    {
        shows.append({text, fadeIn});
        visible = !text.isEmpty();
    }
    void hide() override
    {
        ++hides;
        visible = false;
    }
    void consumeOptimistically(const QString& typed, const QString& remaining) override
    {
        consumed.append({typed, remaining});
    }
};

class FakeFixCard final : public FixOverlay {
public:
    bool visible = false;
    int hides = 0;
    QList<Fix> shows;
    bool isVisible() const override { return visible; }
    void show(const Fix& fix, const TextContext&) override
    {
        shows.append(fix);
        visible = true;
    }
    void hide() override
    {
        ++hides;
        visible = false;
    }
};

class FakeHUD final : public HUD {
public:
    QList<QStringList> notices; // text, symbol
    void show(const QString& text, const QString& symbol) override { notices.append({text, symbol}); }
};

// Everything one scenario needs; table tests make one per row.
class ControllerHarness {
public:
    ContextDesk desk;
    ManualExecutor captures, walks, pool;
    ScreenContext screen{{&desk.sim, &desk.settings, &desk.clock, captures.executor()}};
    ContextGatherer gatherer{{&desk.sim, &desk.settings, &desk.clock, &screen, walks.executor()}};
    FakeSpellChecker spell{QStringList{}, QStringList{"en_US"}};
    ScriptedLanguageRecognizer recognizer;
    // Proofreads finished sentences; answers nothing unless a test scripts it.
    ScriptedSystemModel systemModel;
    // Whether the memory learns (its "learn locally" setting); off unless a test needs it.
    bool learning = false;
    Memory memory{desk.clock, spell, [this] { return learning; }, desk.home.file("memory.json")};
    Stats stats{desk.clock, desk.home.file("stats.json")};
    AXTextSource ax{desk.sim, desk.clock};
    KeyTap tap{desk.sim.events()};
    FakeGhost ghost;
    FakeFixCard card;
    FakeHUD hud;

    // The engine: each call records its request and takes the next scripted answer ("" when none is
    // left means no answer).
    QList<CompletionRequest> requests;
    std::deque<std::optional<QString>> answers;
    // Runs in each engine call before it answers: what changes while the model works.
    std::function<void()> whileAnswering;
    int prewarms = 0;

    std::shared_ptr<FakeLocalTextView> view = std::make_shared<FakeLocalTextView>();
    std::shared_ptr<LocalTextSource> local = std::make_shared<LocalTextSource>(view, 99, QStringLiteral("moxly"));
    std::unique_ptr<CompletionController> controller;

    ControllerHarness()
    {
        spell.addWords({"hello", "world", "there", "the", "and", "a", "is", "to", "thanks", "for", "your", "help",
                        "see", "you", "soon"});
        SpellChecker::setShared(&spell);
        recognizer.answer("", "en", 0.9);
        LanguageRecognizer::setShared(&recognizer);
        Sanitizer::resetForTesting({"en-US"});
        FixEngine::ignored().clear();
        desk.settings.setUseWindowContext(false);
        desk.settings.setUseScreenshotContext(false);
        desk.settings.setSuppressOnTypo(false);

        controller = std::make_unique<CompletionController>(environment());
    }

    // The controller's collaborators: everything above, with the recording overlays.
    CompletionController::Environment environment()
    {
        CompletionController::Environment env;
        env.settings = &desk.settings;
        env.desktop = &desk.sim;
        env.main = &desk.clock;
        env.axSource = &ax;
        env.keyTap = &tap;
        env.context = &gatherer;
        env.screen = &screen;
        env.engine.complete = [this](const CompletionRequest& request, const CancelToken&) -> std::optional<QString> {
            requests.append(request);
            if (whileAnswering)
                whileAnswering();
            if (answers.empty())
                return std::nullopt;
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        };
        env.engine.prewarm = [this] { ++prewarms; };
        env.engine.engineName = [] { return QStringLiteral("Scripted"); };
        env.engine.proofread = [this](const QString& sentence, const CancelToken& cancel) {
            return FixEngine::proofread(sentence, cancel, systemModel);
        };
        env.ghost = &ghost;
        env.fixCard = &card;
        env.hud = &hud;
        env.stats = &stats;
        env.memory = &memory;
        env.pool = pool.executor();
        return env;
    }

    virtual ~ControllerHarness()
    {
        controller.reset();
        pool.runAll();
        SpellChecker::setShared(nullptr);
        LanguageRecognizer::setShared(nullptr);
        Sanitizer::resetForTesting({"en-US"});
        FixEngine::ignored().clear();
    }

    // The practice view has the focus and holds the text with the caret at its end.
    void practice(const QString& text)
    {
        controller->setLocalSource(local);
        view->type(text);
    }

    // Runs what is due now on the clock and on the pool until nothing is left.
    void settle()
    {
        while (desk.clock.runUntilIdle() + pool.runAll() + walks.runAll() > 0) {
        }
    }
    void advance(int64_t ms)
    {
        desk.clock.advance(ms);
        settle();
    }
    // Lets snapshots in flight on the Accessibility queue arrive.
    void drainAx()
    {
        ax.queue().sync([] {});
        settle();
    }

    // A key press with the characters it types.
    KeyTap::Decision key(uint16_t code, const QString& chars, uint64_t flags = 0)
    {
        return controller->handleKey(code, flags, chars);
    }
    // Types the text into the practice view and presses a key for it (code 0), as the user would.
    KeyTap::Decision typeKey(const QString& chars)
    {
        view->type(view->content + chars);
        return key(0, chars);
    }

    int shownCount() const { return stats.today().suggestionsShown; }
};

class ControllerTest : public ::testing::Test, public ControllerHarness {};

} // namespace moxly::test

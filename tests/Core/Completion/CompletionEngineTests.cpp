#include "Core/Completion/CompletionEngine.h"
#include "Core/Completion/Sanitizer.h"
#include "Core/Completion/SystemPrompt.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Settings.h"
#include "Platform/Sim/FakeSpellChecker.h"
#include "Platform/Sim/ScriptedLanguageRecognizer.h"
#include "Platform/Sim/ScriptedSystemModel.h"
#include "Platform/UserDefaults.h"
#include "Support/Scheduler.h"
#include "TestSupport/QtPrinters.h"
#include "TestSupport/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <thread>

using namespace moxly;

namespace {

using State = LocalEngineHost::State;
using Outcome = LocalEngineHost::Outcome;
using Availability = SystemModel::Availability;
using Reason = SystemModel::UnavailableReason;
using Status = CompletionEngine::Status;

LocalModelSpec makeSpec(const char* id, const char* name)
{
    LocalModelSpec spec;
    spec.id = QString::fromUtf8(id);
    spec.name = QString::fromUtf8(name);
    return spec;
}

const LocalModelSpec kFast = makeSpec("mox-fast", "Mox Fast");
const LocalModelSpec kPlus = makeSpec("mox-plus", "Mox Plus");

// Warnings written while a test runs.
QStringList& warnings()
{
    static QStringList list;
    return list;
}

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings().append(message);
}

// The engine over a scripted host (states by virtual time), a scripted system model and a virtual
// clock whose sleeps move time forward.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recognizer.answer(QString(), QStringLiteral("en"));
        LanguageRecognizer::setShared(&recognizer);
        SpellChecker::setShared(&spell);
        Sanitizer::resetForTesting({QStringLiteral("en-US")});
        Log::setDefaults(&defaults);
        settings.setUserInstructions(QString());
        model.answer(QString(), SystemModel::Response::content(QStringLiteral(" from the system model")));
        warnings().clear();
        previousHandler = qInstallMessageHandler(recordWarning);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        Log::setDefaults(nullptr);
        LanguageRecognizer::setShared(nullptr);
        SpellChecker::setShared(nullptr);
    }

    CompletionEngine::Environment environment()
    {
        CompletionEngine::Environment env;
        env.resolvedSpec = [this] { return spec; };
        env.ensureLoaded = [this](const LocalModelSpec& s) { ensured.append(s.id); };
        env.state = [this] { return stateAt(clock.now()); };
        env.complete = [this](const CompletionRequest&, const LocalModelSpec& s, const CancelToken&) {
            completedWith.append(s.id);
            return outcome;
        };
        env.activeDownload = [this] { return download; };
        env.model = &model;
        env.settings = &settings;
        env.now = [this] { return clock.now(); };
        env.sleep = [this](int64_t ms) {
            sleeps.append(ms);
            clock.advance(ms);
            if (cancelAt >= 0 && clock.now() >= cancelAt)
                cancel.cancel();
        };
        return env;
    }

    void setApple(std::optional<Reason> reason)
    {
        model.setAvailability(reason ? Availability::unavailable(*reason) : Availability::available());
    }

    CompletionRequest request(CompletionLength length = CompletionLength::short_)
    {
        CompletionRequest r;
        r.appName = QStringLiteral("Mail");
        r.bundleID = QStringLiteral("com.example.mail");
        r.textBefore = QStringLiteral("Thanks for the");
        r.length = length;
        return r;
    }

    QString logText()
    {
        Log::flush();
        QFile f(Log::path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    test::TempHome home;
    InMemoryUserDefaults defaults;
    VirtualScheduler clock;
    Settings settings{Settings::Environment{&defaults, &clock, nullptr, [] { return false; }, [] { return QString(); }}};
    ScriptedSystemModel model;
    ScriptedLanguageRecognizer recognizer;
    FakeSpellChecker spell;
    QtMessageHandler previousHandler = nullptr;

    std::optional<LocalModelSpec> spec;
    std::function<State(int64_t)> stateAt = [](int64_t) { return State::idle(); };
    Outcome outcome = Outcome::text(QStringLiteral(" from the local model"));
    std::optional<ModelManager::ActiveDownload> download;
    QStringList ensured, completedWith;
    QList<int64_t> sleeps;
    CancelToken cancel;
    int64_t cancelAt = -1;

    CompletionEngine engine{environment()};
};

TEST_F(EngineTest, StatusRows)
{
    const QString apple = QStringLiteral("System model");
    EXPECT_EQ(CompletionEngine::systemModelName(), apple);
    struct Case {
        const char* label;
        std::optional<LocalModelSpec> spec;
        State state;
        std::optional<Reason> appleReason;  // none: available
        std::optional<ModelManager::ActiveDownload> download;
        Status expected;
    };
    using Download = ModelManager::ActiveDownload;
    const Download plus374 = Download::of(kPlus, ModelState::downloading(374, 1000));
    const Case cases[] = {
        {"1 ready", kFast, State::ready("mox-fast"), Reason::notEligible, std::nullopt,
         {true, "Mox Fast is ready", "Completions run on this computer with Mox Fast. Nothing you type ever leaves it.",
          "Mox Fast is ready", "Mox Fast"}},
        {"2 loading, system model answers", kFast, State::loading("mox-fast"), std::nullopt, std::nullopt,
         {true, "Mox Fast is waking up…",
          "The system model answers until Mox Fast has finished loading, usually a second or two.", "Mox is ready",
          apple}},
        {"2 ready under another id", kFast, State::ready("mox-plus"), std::nullopt, std::nullopt,
         {true, "Mox Fast is waking up…",
          "The system model answers until Mox Fast has finished loading, usually a second or two.", "Mox is ready",
          apple}},
        {"3 ready under another id, no system model", kFast, State::ready("mox-plus"), Reason::notEnabled, plus374,
         {false, "Mox Fast is waking up…", "Loading the model into memory. Suggestions start in a moment.",
          "Mox Fast is loading…", "Mox Fast"}},
        {"3 idle", kFast, State::idle(), Reason::other, std::nullopt,
         {false, "Mox Fast is waking up…", "Loading the model into memory. Suggestions start in a moment.",
          "Mox Fast is loading…", "Mox Fast"}},
        {"4", std::nullopt, State::idle(), std::nullopt, std::nullopt,
         {true, "The system model is ready",
          "Completions run entirely on this computer. Nothing you type ever leaves it.",
          "Mox is ready", apple}},
        {"5", std::nullopt, State::idle(), std::nullopt, plus374,
         {true, "The system model is ready", "Downloading Mox Plus… The system model answers until it's ready.",
          "Mox is ready", apple}},
        {"6 truncated percentage", std::nullopt, State::failed("mox-fast", "bad"), Reason::notEligible, plus374,
         {false, "Downloading Mox Plus… 37%",
          "Suggestions start as soon as the download finishes. Mox Plus runs entirely on this computer.",
          "Downloading Mox Plus… 37%", "Mox Plus"}},
        {"6 never 100", std::nullopt, State::idle(), Reason::modelNotReady, Download::of(kPlus, ModelState::downloading(999, 1000)),
         {false, "Downloading Mox Plus… 99%",
          "Suggestions start as soon as the download finishes. Mox Plus runs entirely on this computer.",
          "Downloading Mox Plus… 99%", "Mox Plus"}},
        // The figure the model card shows for the same bytes (0.29 × 100 is a hair below 29).
        {"6 the card's percentage", std::nullopt, State::idle(), Reason::notEligible,
         Download::of(kPlus, ModelState::downloading(29, 100)),
         {false, "Downloading Mox Plus… 29%",
          "Suggestions start as soon as the download finishes. Mox Plus runs entirely on this computer.",
          "Downloading Mox Plus… 29%", "Mox Plus"}},
        {"6 no fraction", std::nullopt, State::idle(), Reason::notEnabled, Download::of(kPlus, ModelState::downloading(0, 0)),
         {false, "Downloading Mox Plus…",
          "Suggestions start as soon as the download finishes. Mox Plus runs entirely on this computer.",
          "Downloading Mox Plus…", "Mox Plus"}},
        {"7", std::nullopt, State::idle(), Reason::notEnabled, std::nullopt,
         {false, "The system model is turned off",
          "Turn it on in the desktop's settings, or download a Mox model in Settings → Model.",
          "The system model is turned off", apple}},
        {"8", std::nullopt, State::idle(), Reason::notEligible, std::nullopt,
         {false, "No model downloaded",
          "Download a Mox model in Settings → Model and Moxly writes with it, right on this computer.",
          "No model downloaded", apple}},
        {"9", std::nullopt, State::idle(), Reason::modelNotReady, std::nullopt,
         {false, "The system model is downloading",
          "The desktop is still preparing the model. Completions start automatically once it's done.",
          "The system model is downloading", apple}},
        {"10", std::nullopt, State::idle(), Reason::other, std::nullopt,
         {false, "The system model is unavailable",
          "Check the desktop's settings, or download a Mox model in Settings → Model.",
          "The system model is unavailable", apple}},
    };
    for (const Case& c : cases) {
        spec = c.spec;
        stateAt = [s = c.state](int64_t) { return s; };
        setApple(c.appleReason);
        download = c.download;
        const Status got = engine.status();
        EXPECT_EQ(got.isReady, c.expected.isReady) << c.label;
        EXPECT_EQ(got.title, c.expected.title) << c.label;
        EXPECT_EQ(got.detail, c.expected.detail) << c.label;
        EXPECT_EQ(got.chip, c.expected.chip) << c.label;
        EXPECT_EQ(got.engineName, c.expected.engineName) << c.label;
    }
    EXPECT_TRUE(ensured.isEmpty());  // reading the status changes nothing

    const std::pair<std::optional<Reason>, CompletionEngine::AppleStatus> mapping[] = {
        {std::nullopt, CompletionEngine::AppleStatus::ready},
        {Reason::notEnabled, CompletionEngine::AppleStatus::notEnabled},
        {Reason::notEligible, CompletionEngine::AppleStatus::notEligible},
        {Reason::modelNotReady, CompletionEngine::AppleStatus::downloading},
        {Reason::other, CompletionEngine::AppleStatus::unknown},
    };
    for (const auto& [reason, status] : mapping) {
        setApple(reason);
        EXPECT_EQ(engine.appleStatus(), status);
        EXPECT_EQ(engine.appleReady(), !reason.has_value());
    }
}

TEST_F(EngineTest, EngineChoiceAndWaiting)
{
    const QString local = QStringLiteral(" from the local model");
    const QString system = QStringLiteral(" from the system model");
    struct Case {
        const char* label;
        bool withModel;
        std::function<State(int64_t)> state;
        bool apple;
        Outcome outcome;
        int64_t cancelAt;
        std::optional<QString> expected;
        int64_t waitedMs;
        int hostCompletions;
        int systemSessions;
    };
    const auto loadingUntil = [](int64_t ms, State after) {
        return [ms, after](int64_t now) { return now >= ms ? after : State::loading("mox-fast"); };
    };
    const auto always = [](State s) { return [s](int64_t) { return s; }; };
    const Outcome unavailable = Outcome::unavailable();
    const Case cases[] = {
        {"no model, system model answers", false, always(State::idle()), true, Outcome::text(local), -1, system, 0, 0, 1},
        {"no model, no system model", false, always(State::idle()), false, Outcome::text(local), -1, std::nullopt, 0, 0, 0},
        {"model ready", true, always(State::ready("mox-fast")), true, Outcome::text(local), -1, local, 0, 1, 0},
        {"loading, system model answers at once", true, always(State::loading("mox-fast")), true, Outcome::text(local),
         -1, system, 0, 0, 1},
        {"ready under another id counts as loading", true, always(State::ready("mox-plus")), true,
         Outcome::text(local), -1, system, 0, 0, 1},
        {"wait ended by ready", true, loadingUntil(200, State::ready("mox-fast")), false, Outcome::text(local), -1,
         local, 200, 1, 0},
        {"wait ended by a failure of any model", true, loadingUntil(100, State::failed("mox-plus", "bad")), false,
         unavailable, -1, std::nullopt, 100, 1, 0},
        {"wait ended by the deadline", true, always(State::loading("mox-fast")), false, unavailable, -1, std::nullopt,
         8000, 1, 0},
        {"wait ended by cancellation", true, always(State::loading("mox-fast")), false, Outcome::text(local), 150,
         std::nullopt, 150, 0, 0},
        {"nothing is final", true, always(State::ready("mox-fast")), true, Outcome::nothing(), -1, std::nullopt, 0, 1, 0},
        {"unavailable falls back", true, always(State::ready("mox-fast")), true, unavailable, -1, system, 0, 1, 1},
    };
    for (const Case& c : cases) {
        spec = c.withModel ? std::optional(kFast) : std::nullopt;
        stateAt = [state = c.state, start = clock.now()](int64_t now) { return state(now - start); };
        setApple(c.apple ? std::nullopt : std::optional(Reason::notEligible));
        outcome = c.outcome;
        cancel = CancelToken();
        cancelAt = c.cancelAt < 0 ? -1 : clock.now() + c.cancelAt;
        ensured.clear();
        completedWith.clear();
        sleeps.clear();
        const int sessionsBefore = model.sessions().size();
        const int64_t start = clock.now();

        EXPECT_EQ(engine.complete(request(), cancel), c.expected) << c.label;
        EXPECT_EQ(clock.now() - start, c.waitedMs) << c.label;
        EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](int64_t ms) { return ms == 50; })) << c.label;
        EXPECT_EQ(completedWith.size(), c.hostCompletions) << c.label;
        EXPECT_EQ(model.sessions().size() - sessionsBefore, c.systemSessions) << c.label;
        EXPECT_EQ(ensured, c.withModel ? QStringList{"mox-fast"} : QStringList()) << c.label;
    }
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();
}

TEST_F(EngineTest, SystemModelRequests)
{
    setApple(std::nullopt);
    settings.setUserInstructions(QStringLiteral("  I'm Ada.\n"));
    AppRule rule{QStringLiteral("com.example.mail"), QStringLiteral("Mail"), true, QStringLiteral("Be formal.")};
    settings.setAppRules({{rule.bundleID, rule}});

    // One new session per request, greedy, with the length's token limit.
    const std::pair<CompletionLength, int> limits[] = {
        {CompletionLength::currentWord, 8}, {CompletionLength::short_, 16},
        {CompletionLength::medium, 28},     {CompletionLength::long_, 48},
    };
    for (const auto& [length, tokens] : limits)
        EXPECT_EQ(engine.complete(request(length)), QStringLiteral(" from the system model"));
    const auto calls = model.calls();
    ASSERT_EQ(calls.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].options, (SystemModel::Options{true, limits[i].second})) << i;
        EXPECT_EQ(calls[i].prompt, SystemPrompt::prompt(request(limits[i].first)));
        EXPECT_EQ(calls[i].transcript.entries.size(), 7);
    }
    EXPECT_EQ(model.sessions().size(), 4);
    EXPECT_EQ(calls[1].transcript.entries[0].text(),
              SystemPrompt::instructions(CompletionLength::short_, QStringLiteral("I'm Ada."), QStringLiteral("Be formal.")));

    // The same length again reuses the cached entries.
    engine.complete(request(CompletionLength::long_));
    EXPECT_EQ(model.calls().last().transcript, calls[3].transcript);

    // A model error is logged once.
    ScriptedSystemModel failing;
    failing.answer(QString(), SystemModel::Response::failed(QStringLiteral("The model crashed.")));
    auto env = environment();
    env.model = &failing;
    CompletionEngine failingEngine(env);
    EXPECT_EQ(failingEngine.complete(request()), std::nullopt);
    EXPECT_EQ(warnings(), QStringList{"Moxly: generation failed: The model crashed."});
}

TEST_F(EngineTest, CancelledSystemModelResponseLogsNothing)
{
    // Reported as a cancellation, or an answer that arrives after the request was cancelled.
    setApple(std::nullopt);
    model.block();
    for (const bool reported : {true, false}) {
        model.setReportsCancellation(reported);
        CancelToken token;
        std::optional<QString> answer = QStringLiteral("unset");
        const int started = model.calls().size();
        std::thread worker([&] { answer = engine.complete(request(), token); });
        ASSERT_TRUE(model.waitForResponding(started + 1));
        token.cancel();
        worker.join();
        EXPECT_EQ(answer, std::nullopt) << reported;
    }
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(EngineTest, InstructionCache)
{
    const auto first = engine.entries(CompletionLength::short_, QString());
    ASSERT_EQ(first.size(), 7);
    EXPECT_EQ(engine.entries(CompletionLength::short_, QString()), first);  // same identifiers: cached

    // Instructions of blanks and line feeds count as empty: same key, same entries.
    settings.setUserInstructions(QStringLiteral(" \n \n"));
    EXPECT_EQ(engine.entries(CompletionLength::short_, QString()), first);

    const auto medium = engine.entries(CompletionLength::medium, QString());
    EXPECT_NE(medium[0].text(), first[0].text());
    const auto otherApp = engine.entries(CompletionLength::medium, QStringLiteral("Be formal."));
    EXPECT_TRUE(otherApp[0].text().endsWith(QStringLiteral("\n\nInstructions for this app:\nBe formal.")));
    settings.setUserInstructions(QStringLiteral("Short answers."));
    const auto user = engine.entries(CompletionLength::medium, QStringLiteral("Be formal."));
    EXPECT_NE(user[0].id, otherApp[0].id);

    // One list is kept: switching back builds it again, with new identifiers but the same text.
    settings.setUserInstructions(QString());
    const auto again = engine.entries(CompletionLength::short_, QString());
    EXPECT_NE(again[0].id, first[0].id);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(again[i].text(), first[i].text());

    // Requests on several threads at once read and replace the pair as one.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const auto length = (i + t) % 2 ? CompletionLength::short_ : CompletionLength::long_;
                const auto entries = engine.entries(length, QString());
                EXPECT_EQ(entries[0].text(), SystemPrompt::instructions(length, QString(), QString()));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
}

TEST_F(EngineTest, Prewarm)
{
    settings.setLength(CompletionLength::long_);
    setApple(Reason::notEnabled);
    engine.prewarm();
    EXPECT_TRUE(ensured.isEmpty());
    EXPECT_TRUE(model.prewarmed().isEmpty());

    spec = kFast;
    setApple(std::nullopt);
    engine.prewarm();
    EXPECT_EQ(ensured, QStringList{"mox-fast"});
    ASSERT_EQ(model.prewarmed().size(), 1);
    EXPECT_EQ(model.prewarmed()[0].entries, engine.entries(CompletionLength::long_, QString()));
    EXPECT_TRUE(model.calls().isEmpty());
}

TEST_F(EngineTest, DebugLogLine)
{
    defaults.set(Settings::debugLoggingKey, true);
    setApple(Reason::notEligible);
    engine.complete(request());
    spec = kFast;
    stateAt = [](int64_t) { return State::failed("mox-fast", "Out of \"memory\""); };
    engine.complete(request());
    stateAt = [](int64_t) { return State::ready("mox-fast"); };
    setApple(std::nullopt);
    engine.complete(request());

    const QStringList lines = logText().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << logText().toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" engine.complete spec=nil hostState=idle apple=notEligible")));
    EXPECT_TRUE(lines[1].endsWith(
        QStringLiteral(" engine.complete spec=mox-fast hostState=failed(\"mox-fast\", \"Out of \\\"memory\\\"\") "
                       "apple=notEligible")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" engine.complete spec=mox-fast hostState=ready(\"mox-fast\") apple=ready")));
    EXPECT_EQ(CompletionEngine::describe(State::loading("mox-lite")), QStringLiteral("loading(\"mox-lite\")"));
}

} // namespace

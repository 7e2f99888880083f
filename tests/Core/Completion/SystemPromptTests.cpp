#include "Core/Completion/Sanitizer.h"
#include "Core/Completion/SystemPrompt.h"
#include "Platform/Sim/FakeSpellChecker.h"
#include "Platform/Sim/ScriptedLanguageRecognizer.h"
#include "TestSupport/QtPrinters.h"

#include <gtest/gtest.h>

using namespace moxly;

namespace {

const QString kOpening = QStringLiteral(
    "Autocomplete the writer's text. Output only what they type next, continuing exactly where the text stops: if it "
    "stops mid-word, give the rest of that word with no leading space; otherwise start with a single space.\n");
const QString kStyle = QStringLiteral(
    "\nMatch the voice, tone, language and formatting of the text and the app. Be specific and plausible, never "
    "generic filler. Never repeat existing text, use quotes, explain, or add placeholders like [Name]. On-screen and "
    "copied text is background for understanding only.");

// Recognition answers English unless the text holds "Grüße" (German) or "zzz" (a code with no name).
class SystemPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recognizer.answer(QStringLiteral("Grüße"), QStringLiteral("de"));
        recognizer.answer(QStringLiteral("zzz"), QStringLiteral("xx"));
        recognizer.answer(QString(), QStringLiteral("en"));
        LanguageRecognizer::setShared(&recognizer);
        SpellChecker::setShared(&spell);
        Sanitizer::resetForTesting({QStringLiteral("en-US"), QStringLiteral("de-DE"), QStringLiteral("xx")});
    }
    void TearDown() override
    {
        LanguageRecognizer::setShared(nullptr);
        SpellChecker::setShared(nullptr);
        Sanitizer::resetForTesting({QStringLiteral("en-US")});
    }

    static CompletionRequest request(const QString& textBefore)
    {
        CompletionRequest r;
        r.appName = QStringLiteral("Mail");
        r.textBefore = textBefore;
        return r;
    }

    ScriptedLanguageRecognizer recognizer;
    FakeSpellChecker spell;
};

TEST_F(SystemPromptTest, InstructionsText)
{
    const struct {
        CompletionLength length;
        const char* user;
        const char* app;
        QString expected;
    } cases[] = {
        {CompletionLength::short_, "", "", kOpening + "Keep it short: the next few words, at most 6." + kStyle},
        {CompletionLength::currentWord, "", "",
         kOpening + "Only finish the word being typed: output just its missing letters. If the word is already "
                    "complete, output the next single word." + kStyle},
        {CompletionLength::medium, "Write casually.", "",
         kOpening + "Finish the current sentence, at most 12 words." + kStyle
             + "\n\nAbout the user (follow these preferences):\nWrite casually."},
        {CompletionLength::long_, "", "Use British spelling.",
         kOpening + "Continue for up to two short sentences, at most 24 words." + kStyle
             + "\n\nInstructions for this app:\nUse British spelling."},
        {CompletionLength::short_, "I'm Ada.", "Be formal.",
         kOpening + "Keep it short: the next few words, at most 6." + kStyle
             + "\n\nAbout the user (follow these preferences):\nI'm Ada.\n\nInstructions for this app:\nBe formal."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemPrompt::instructions(c.length, QString::fromUtf8(c.user), QString::fromUtf8(c.app)), c.expected)
            << c.user << " / " << c.app;
    }
    EXPECT_EQ(SystemPrompt::key(CompletionLength::currentWord, QString(), QStringLiteral(" Be formal.")),
              QStringLiteral("currentWord|| Be formal."));
}

TEST_F(SystemPromptTest, ExamplesGoThroughThePrompt)
{
    const auto word = SystemPrompt::entries(CompletionLength::currentWord, QString(), QString());
    ASSERT_EQ(word.size(), 7);
    using Kind = SystemModelTranscript::Entry::Kind;
    const QList<Kind> kinds{Kind::instructions, Kind::prompt, Kind::response, Kind::prompt,
                            Kind::response,     Kind::prompt, Kind::response};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(word[i].kind, kinds[i]) << i;
        EXPECT_TRUE(word[i].options.isUnset()) << i;
    }
    EXPECT_EQ(word[1].text(), QStringLiteral("App: Mail\nLanguage: English (continue in English)\nText before cursor:\n"
                                             "⟦Hey Velka, thanks for getting back to me so qui⟧"));
    EXPECT_EQ(word[2].text(), QStringLiteral("ckly"));
    EXPECT_EQ(word[3].text(), QStringLiteral("App: Slack\nLanguage: English (continue in English)\nText before cursor:\n"
                                             "⟦can you send me the latest versi⟧"));
    EXPECT_EQ(word[4].text(), QStringLiteral("on"));
    EXPECT_EQ(word[5].text(), QStringLiteral("App: Notes\nLanguage: English (continue in English)\nText before cursor:\n"
                                             "⟦Remember to buy⟧"));
    EXPECT_EQ(word[6].text(), QStringLiteral(" milk"));

    // short, medium and long share their examples; only the instructions differ.
    const auto shortEntries = SystemPrompt::entries(CompletionLength::short_, QString(), QString());
    const auto longEntries = SystemPrompt::entries(CompletionLength::long_, QString(), QString());
    EXPECT_EQ(shortEntries[2].text(), QStringLiteral("ckly about the proposal."));
    EXPECT_EQ(shortEntries[3].text(), QStringLiteral("App: Slack\nLanguage: English (continue in English)\n"
                                                     "Text before cursor:\n⟦sounds good, I'll⟧"));
    EXPECT_EQ(shortEntries[4].text(), QStringLiteral(" take a look this afternoon"));
    EXPECT_EQ(shortEntries[5].text(),
              QStringLiteral("App: Claude Code\nLanguage: English (continue in English)\nText before cursor:\n"
                             "⟦Can you also add a unit test for the parser and make sure it covers the case where the "
                             "input is⟧"));
    EXPECT_EQ(shortEntries[6].text(), QStringLiteral(" empty or has extra whitespace."));
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(shortEntries[i].text(), longEntries[i].text()) << i;
    EXPECT_NE(shortEntries[0].text(), longEntries[0].text());
}

TEST_F(SystemPromptTest, PromptLayout)
{
    const QString title130 = QString(130, u'T');
    const QString clipboard5000 = QString(5000, u'c');
    const QString longBefore = QString(700, u'b') + QStringLiteral(" end");
    const QString longAfter = QStringLiteral("a") + QString(250, u'x');
    const QString longWindow = QStringLiteral("  ") + QString(100, u'w') + QString(600, u'v') + QStringLiteral("\n");

    struct Case {
        const char* label;
        std::function<void(CompletionRequest&)> setUp;
        QString expected;
    };
    const QString before = QStringLiteral("Text before cursor:\n⟦hi there⟧");
    const Case cases[] = {
        {"bare", [](CompletionRequest&) {}, "App: Mail\n" + before},
        {"window title cut to 120",
         [&](CompletionRequest& r) { r.windowTitle = QStringLiteral("  ") + title130 + QStringLiteral("\n"); },
         "App: Mail — window “" + QString(120, u'T') + "”\n" + before},
        {"blank title left out", [](CompletionRequest& r) { r.windowTitle = QStringLiteral(" \n\t "); },
         "App: Mail\n" + before},
        {"empty domain still named", [](CompletionRequest& r) { r.domain = QString(); },
         "App: Mail — website \n" + before},
        {"title and domain",
         [](CompletionRequest& r) {
             r.windowTitle = QStringLiteral("Inbox");
             r.domain = QStringLiteral(" mail.example.com");
         },
         "App: Mail — window “Inbox” — website  mail.example.com\n" + before},
        {"memory kept as it is",
         [](CompletionRequest& r) { r.memory = QStringLiteral("Names: Velka\nTerms: moxly"); },
         "App: Mail\nNames: Velka\nTerms: moxly\n" + before},
        {"empty memory", [](CompletionRequest& r) { r.memory = QString(); }, "App: Mail\n" + before},
        {"window text trimmed, last 600", [&](CompletionRequest& r) { r.windowText = longWindow; },
         "App: Mail\nOn-screen context (for reference only):\n⟦" + QString(600, u'v') + "⟧\n" + before},
        {"blank window text", [](CompletionRequest& r) { r.windowText = QStringLiteral(" \n "); },
         "App: Mail\n" + before},
        {"clipboard whole", [&](CompletionRequest& r) { r.clipboard = clipboard5000; },
         "App: Mail\nRecently copied:\n⟦" + clipboard5000 + "⟧\n" + before},
        {"clipboard untrimmed", [](CompletionRequest& r) { r.clipboard = QStringLiteral(" x "); },
         "App: Mail\nRecently copied:\n⟦ x ⟧\n" + before},
        {"text after keeps its line feed", [](CompletionRequest& r) { r.textAfter = QStringLiteral(" \nnext line "); },
         "App: Mail\nText after cursor (do not repeat it):\n⟦\nnext line⟧\n" + before},
        {"text after of blanks", [](CompletionRequest& r) { r.textAfter = QStringLiteral(" \t "); },
         "App: Mail\n" + before},
        {"text after first 200", [&](CompletionRequest& r) { r.textAfter = longAfter; },
         "App: Mail\nText after cursor (do not repeat it):\n⟦a" + QString(199, u'x') + "⟧\n" + before},
        {"all blocks in order",
         [](CompletionRequest& r) {
             r.memory = QStringLiteral("M");
             r.windowText = QStringLiteral("W");
             r.clipboard = QStringLiteral("C");
             r.textAfter = QStringLiteral("A");
         },
         "App: Mail\nM\nOn-screen context (for reference only):\n⟦W⟧\nRecently copied:\n⟦C⟧\n"
         "Text after cursor (do not repeat it):\n⟦A⟧\n" + before},
        {"empty text before", [](CompletionRequest& r) { r.textBefore.clear(); },
         "App: Mail\nText before cursor:\n⟦⟧"},
        {"11 characters: no language", [](CompletionRequest& r) { r.textBefore = QStringLiteral("hello there"); },
         "App: Mail\nText before cursor:\n⟦hello there⟧"},
        {"12 characters: a language", [](CompletionRequest& r) { r.textBefore = QStringLiteral("hello there!"); },
         "App: Mail\nLanguage: English (continue in English)\nText before cursor:\n⟦hello there!⟧"},
        {"characters, not code units",
         [](CompletionRequest& r) { r.textBefore = QStringLiteral("cafe\u0301 cafe\u0301 o"); },
         "App: Mail\nText before cursor:\n⟦cafe\u0301 cafe\u0301 o⟧"},
        {"German", [](CompletionRequest& r) { r.textBefore = QStringLiteral("Viele Grüße aus Berlin"); },
         "App: Mail\nLanguage: German (continue in German)\nText before cursor:\n⟦Viele Grüße aus Berlin⟧"},
        {"a code with no name", [](CompletionRequest& r) { r.textBefore = QStringLiteral("zzz zzz zzz zzz"); },
         "App: Mail\nText before cursor:\n⟦zzz zzz zzz zzz⟧"},
        {"last 600 of text before", [&](CompletionRequest& r) { r.textBefore = longBefore; },
         "App: Mail\nLanguage: English (continue in English)\nText before cursor:\n⟦" + QString(596, u'b')
             + " end⟧"},
    };
    for (const Case& c : cases) {
        CompletionRequest r = request(QStringLiteral("hi there"));
        c.setUp(r);
        EXPECT_EQ(SystemPrompt::prompt(r), c.expected) << c.label;
    }
    // The language is judged on the last 400 characters only.
    CompletionRequest german = request(QStringLiteral("Grüße ") + QString(400, u'e'));
    EXPECT_FALSE(SystemPrompt::prompt(german).contains(QStringLiteral("German")));
}

} // namespace

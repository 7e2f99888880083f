#include <gtest/gtest.h>

#include "Core/Completion/Sanitizer.h"
#include "Platform/HunspellSpellChecker.h"
#include "Platform/Sim/FakeSpellChecker.h"
#include "Platform/Sim/ScriptedLanguageRecognizer.h"

#include <QFileInfo>

using namespace moxly;

namespace {

constexpr auto currentWord = CompletionLength::currentWord;
constexpr auto shortLength = CompletionLength::short_;
constexpr auto medium = CompletionLength::medium;
constexpr auto longLength = CompletionLength::long_;

const char* const kMailBefore = "App: Mail\nSubject: Hi\n\nHey Velka, thanks for getting back to me so qui";

struct Row {
    const char* label;
    const char* before;
    const char* raw;
    const char* after;
    CompletionLength length;
    const char* expected; // nullptr: no suggestion
};

std::string describe(const std::optional<QString>& text)
{
    return text ? "\"" + text->toStdString() + "\"" : "none";
}

void runRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        const auto got = Sanitizer::clean(QString::fromUtf8(row.raw), QString::fromUtf8(row.before),
                                          QString::fromUtf8(row.after), row.length);
        const std::optional<QString> expected = row.expected ? std::optional(QString::fromUtf8(row.expected)) : std::nullopt;
        EXPECT_EQ(got, expected) << row.label << ": got " << describe(got) << ", expected " << describe(expected);
    }
}

// Everything runs against a small fake dictionary and a recognizer that always answers English.
class SanitizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        spell.addWords({"a", "about", "and", "agree", "back", "big", "buy", "counted", "done", "eggs", "fine",
                        "first", "for", "getting", "hello", "hey", "i", "in", "into", "is", "know", "left", "like",
                        "list", "me", "met", "milk", "more", "note", "ok", "one", "pi", "proposal", "quickly",
                        "remember", "said", "second", "she", "so", "some", "something", "store", "thank", "thanks",
                        "the", "then", "there", "thing", "think", "to", "today", "wait", "went", "world", "yes",
                        "your", "don’t", "I’m", "x", "y"});
        spell.setAvailableLanguages({"de_DE", "en_GB", "en_US"});
        SpellChecker::setShared(&spell);
        recognizer.answer("", "en", 0.9);
        LanguageRecognizer::setShared(&recognizer);
        Sanitizer::resetForTesting({"en-US"});
    }
    void TearDown() override
    {
        SpellChecker::setShared(nullptr);
        LanguageRecognizer::setShared(nullptr);
        Sanitizer::resetForTesting({"en-US"});
    }

    FakeSpellChecker spell{QStringList{}, QStringList{"en_US"}};
    ScriptedLanguageRecognizer recognizer;
};

TEST_F(SanitizerTest, CleansRawAnswers)
{
    runRows({
        // Marks, refusals and chatter, empty answers.
        {"marks removed, partial word not repeated", "Hey Velka, thanks for getting back to me so qui", "⟦quickly⟧", "", shortLength, "ckly"},
        {"a leading blank starts a new word", "Hey Velka, thanks for getting back to me so qui", " quickly", "", shortLength, " quickly"},
        {"mail self-test answer unchanged", kMailBefore, "ckly about the proposal.", "", shortLength, "ckly about the proposal."},
        {"trailing space self-test answer unchanged", "Remember to buy ", "milk and eggs", "", shortLength, "milk and eggs"},
        {"blank dropped after a blank", "Remember to buy ", "  milk and eggs", "", shortLength, "milk and eggs"},
        {"chatter", "So", "Sure! Here is the text", "", shortLength, nullptr},
        {"prefix sure", "So", "Surely not", "", shortLength, nullptr},
        {"here's", "So", "  Here's the continuation", "", shortLength, nullptr},
        {"refusal", "So", "I can't help with that", "", shortLength, nullptr},
        {"as an ai", "So", "As an AI model", "", shortLength, nullptr},
        {"echoed prompt label", "So", "Continuation: fine", "", shortLength, nullptr},
        {"fence only", "So", "```", "", shortLength, nullptr},
        {"blanks only", "So", "   ", "", shortLength, nullptr},
        {"nothing visible", "So", "\u200B", "", shortLength, nullptr},
        {"first line only", "I went", " to the store\nAnd more", "", shortLength, " to the store"},
        {"carriage return ends the line", "I went", " to the store\r\nAnd more", "", shortLength, " to the store"},
        {"line break first", "I went", "\n to the store", "", shortLength, nullptr},

        // Quotes.
        {"straight quotes", "I said", "\"hello there\"", "", shortLength, " hello there"},
        {"curly quotes", "I said", "  “hello there”", "", shortLength, " hello there"},
        {"unbalanced quote kept", "I said", "\"hello there", "", shortLength, "\"hello there"},
        {"a blank and a quote", "I said", " \"", "", shortLength, nullptr},
        {"two quotes", "I said", "\"\"", "", shortLength, nullptr},

        // Echo removal.
        {"echo of the last words", "I went to the", "went to the store", "", shortLength, " store"},
        {"echo shorter than 6 kept", "I went to the", " the store", "", shortLength, " the store"},
        {"echo compared exactly", "I went to the", "Went to the store", "", shortLength, " Went to the store"},
        {"echo must start at a word", "I unwent to the", "went to the store", "", shortLength, " went to the store"},
        {"decomposed letters compared as characters", "I went to the cafe\u0301", "the cafe\u0301 and more", "", shortLength, " and more"},

        // Leading blank between words.
        {"empty text before", "", "  Hello there", "", shortLength, "Hello there"},
        {"after a tab", "Name:\t", " Bob", "", shortLength, "Bob"},
        {"after a line break", "Dear Bob,\r\n", " thanks", "", shortLength, "thanks"},
        {"unknown word continued into nonsense", "I am xyzq", "abc", "", shortLength, nullptr},
        {"capital after lower case", "I met", "John", "", shortLength, " John"},
        {"two words", "I said", "hello", "", shortLength, " hello"},
        {"short non-word after a word", "I like", "xy z", "", shortLength, " xy z"},
        {"long non-word after a word joins", "I like", "xyz", "", shortLength, "xyz"},
        {"after a comma", "Hello,", "world", "", shortLength, " world"},
        {"word finished across a comma", "Hello wor,", "ld", "", shortLength, nullptr},
        {"short word finished across a period", "Go in.", "to the store", "", shortLength, nullptr},
        {"long word after a period", "Get some.", "thing else", "", shortLength, " Thing else"},
        {"typographic apostrophe inside a word", "I don’", "t know", "", shortLength, "t know"},
        {"typographic apostrophe after I", "Well I’", "m fine", "", shortLength, "m fine"},
        {"typographic apostrophe closing a quote", "She said ‘hello’", "and left", "", shortLength, " and left"},
        {"other marks unchanged", "Hello-", "world", "", shortLength, "world"},

        // Sentence ends.
        {"decimal number", "3.", "14 is pi", "", shortLength, "14 is pi"},
        {"capital after a period", "Hello.", "world is big", "", shortLength, " World is big"},
        {"capital I", "Hello.", "i agree", "", shortLength, " I agree"},
        {"single letter stays", "Hello.", "a list", "", shortLength, " a list"},
        {"capital after a blank", "Hello. ", "world is big", "", shortLength, "World is big"},
        {"capital after a question mark", "Really?", " yes it is", "", shortLength, " Yes it is"},
        {"no capital after an ellipsis", "Wait...", " and then", "", shortLength, " and then"},
        {"one word after a sentence", "Done.", " ok", "", shortLength, nullptr},
        {"one word for the current word", "Done.", " ok", "", currentWord, " Ok"},
        {"first word unknown after a sentence", "Done.", " xyzzy foo", "", shortLength, nullptr},
        {"two words after a sentence", "Done.", " ok fine", "", shortLength, " Ok fine"},

        // Length.
        {"current word rest", "thank", "s for", "", currentWord, "s"},
        {"current word next", "thanks ", "for your", "", currentWord, "for"},
        {"current word keeps its blank", "thanks", " for your", "", currentWord, " for"},
        {"six words", "I counted", " one two three four five six seven", "", shortLength, " one two three four five six"},
        {"first sentence", "I counted", " Fine. Then more", "", shortLength, " Fine."},
        {"period first is no sentence end", "I counted", ". Then more. And more", "", shortLength, ". Then more. And more"},
        {"twelve words", "I counted", " 1 2 3 4 5 6 7 8 9 10 11 12 13", "", medium, " 1 2 3 4 5 6 7 8 9 10 11 12"},
        {"medium first sentence", "I counted", " one two. three", "", medium, " one two."},
        {"long keeps sentences", "Note", " First one. Second one. Then more", "", longLength, " First one. Second one. Then more"},
        {"long cut at 24 words", "I counted",
         " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26", "", longLength,
         " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24"},
        {"trailing whitespace removed", "I went", " to the store \t", "", longLength, " to the store"},

        // The text after the caret.
        {"cut before the text after", "I like the", " big world today", "world", shortLength, " big"},
        {"text after trimmed, first line only", "I like the", " big world today", "  world\ntoday", shortLength, " big"},
        {"text after not in the answer", "I like the", " big world today", "planet", shortLength, " big world today"},
        {"text after of blanks", "I like the", " big world", "   ", shortLength, " big world"},
        {"text after is the whole answer", "Hello ", "world", "world", shortLength, nullptr},
    });
}

TEST_F(SanitizerTest, WordsAtTheEdges)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // text, trailing word, leading word
        {"", "", ""},
        {"so qui", "qui", "so"},
        {"I don’t", "don’t", "I"},
        {"rock'n'roll!", "", "rock'n'roll"},
        {"year 2024", "2024", "year"},
        {"cafe\u0301", "cafe\u0301", "cafe\u0301"},
        {"end. ", "", "end"},
    };
    for (const auto& [text, trailing, leading] : cases) {
        EXPECT_EQ(Sanitizer::trailingWord(QString::fromUtf8(text)), QString::fromUtf8(trailing)) << text;
        EXPECT_EQ(Sanitizer::leadingWord(QString::fromUtf8(text)), QString::fromUtf8(leading)) << text;
    }
}

TEST_F(SanitizerTest, IsWord)
{
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"a", true}, {"I", true}, {"b", false}, {"7", true}, {"42", true},
        {"hello", true}, {"Hello", true}, {"helo", false}, {"4th", false},
    };
    for (const auto& [candidate, expected] : cases)
        EXPECT_EQ(Sanitizer::isWord(QString::fromUtf8(candidate)), expected) << candidate;
}

TEST_F(SanitizerTest, SuspectsTypo)
{
    spell.addWords({"quick", "because"});
    const std::pair<const char*, bool> cases[] = {
        {"I am going to be late becuase", true},
        {"I am going to be late because", false},
        {"I am going to be late becau", false}, // known words start with it
        {"I am going to be late xyz", false},  // three letters
        {"I am going to be late qwfp", true},
        {"I am going to be late qwfp2", false},  // a digit
        {"I am going to be late qw'fp", false},  // an apostrophe
        {"I am going to be late qwfp ", false},  // the word is finished
        {"", false},
    };
    for (const auto& [before, expected] : cases)
        EXPECT_EQ(Sanitizer::suspectsTypo(QString::fromUtf8(before)), expected) << before;

    // While the word index is being built no answer is known: nothing counts as a typo.
    spell.setIndexReady(false);
    EXPECT_FALSE(Sanitizer::suspectsTypo("I am going to be late becau"));
    EXPECT_FALSE(Sanitizer::suspectsTypo("I am going to be late qwfp"));
}

TEST_F(SanitizerTest, DetectLanguage)
{
    recognizer.clear();
    recognizer.answer("Hallo", "de", 0.9);
    recognizer.answer("Bonjour", "fr", 0.9);
    recognizer.answer("unsure", "de", 0.4);
    recognizer.answer("", "en", 0.9);
    Sanitizer::resetForTesting({"de-DE", "fr-FR"});
    EXPECT_EQ(Sanitizer::userLanguages(), (QStringList{"de", "fr", "en"}));

    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Hallo, wie geht es dir heute?", "de_DE"},   // the code itself or its regional form
        {"Hello, how are you today?", "en_GB"},       // the first regional English
        {"short", "en_GB"},                           // 11 characters or fewer keep the last answer
        {"Bonjour, comment vas-tu?", "en"},           // no French dictionary
        {"unsure about this one", "de_DE"},           // not confident: the first user language
        {"12345678901", "de_DE"},                     // short again: unchanged
    };
    for (const Case& c : cases) {
        const QString detected = Sanitizer::detectLanguage(QString::fromUtf8(c.text));
        EXPECT_EQ(detected, QString::fromLatin1(c.expected)) << c.text;
        Sanitizer::suspectsTypo(QString::fromUtf8(c.text)); // stores the detected language
        EXPECT_EQ(Sanitizer::language(), detected) << c.text;
    }

    // The recognizer sees the last 400 characters, constrained to the user languages.
    Sanitizer::detectLanguage(QString(500, u'x') + QStringLiteral(" Hallo"));
    ASSERT_FALSE(recognizer.calls().isEmpty());
    EXPECT_EQ(recognizer.calls().last().text.size(), 400);
    EXPECT_EQ(recognizer.calls().last().candidates, (QStringList{"de", "fr", "en"}));
}

TEST_F(SanitizerTest, CleanChecksWordsInTheDetectedLanguage)
{
    spell.addWords({"das", "gut"}, "de_DE");
    recognizer.clear();
    recognizer.answer("Heute", "de", 0.95);
    recognizer.answer("Today", "en", 0.95);
    Sanitizer::resetForTesting({"de-DE"});
    // "das" and "gut" are German words: a new word after a known one. Judged as English, both
    // would be unknown and the answer a nonsense continuation of "das".
    EXPECT_EQ(Sanitizer::clean("gut so", "Heute ist das", "", shortLength), " gut so");
    EXPECT_EQ(Sanitizer::language(), "de_DE");
    EXPECT_EQ(Sanitizer::clean("gut so", "Today it is das", "", shortLength), std::nullopt);
    EXPECT_EQ(Sanitizer::language(), "en_GB");
}

TEST(SanitizerLanguages, LanguageCodesOfPreferredLanguages)
{
    const std::pair<QStringList, QStringList> cases[] = {
        {{}, {"en"}},
        {{"de-DE", "de-AT", "en-GB"}, {"de", "en"}},
        {{"fr-CA"}, {"fr", "en"}},
        {{"zh-Hant-TW"}, {"zh", "en"}},
        {{"qq-XX"}, {"qq", "en"}},
    };
    for (const auto& [preferred, codes] : cases)
        EXPECT_EQ(Sanitizer::languageCodes(preferred), codes) << preferred.join(u',').toStdString();
}

// A few rows on the system's American English dictionary.
TEST(SanitizerOnDictionary, CleansWithTheRealDictionary)
{
    if (!QFileInfo::exists("/usr/share/hunspell/en_US.dic"))
        GTEST_SKIP() << "no en_US dictionary";
    HunspellSpellChecker spell(HunspellSpellChecker::defaultFolders(), "en_US");
    spell.prepare("en_US");
    ASSERT_TRUE(spell.waitForIndex("en_US", 30000));
    ScriptedLanguageRecognizer recognizer;
    recognizer.answer("", "en", 1.0);
    SpellChecker::setShared(&spell);
    LanguageRecognizer::setShared(&recognizer);
    Sanitizer::resetForTesting({"en-US"});

    runRows({
        {"mail self-test", kMailBefore, "ckly about the proposal.", "", shortLength, "ckly about the proposal."},
        {"rewritten partial word", "Hey Velka, thanks for getting back to me so qui", "⟦quickly⟧", "", shortLength, "ckly"},
        {"trailing space self-test", "Remember to buy ", "milk and eggs", "", shortLength, "milk and eggs"},
        {"two words", "I said", "\"hello there\"", "", shortLength, " hello there"},
        {"contraction", "I really don’", "t know", "", shortLength, "t know"},
        {"capital after a period", "Hello.", "world is big", "", shortLength, " World is big"},
        {"nonsense first word", "That is done.", " xqzt and more", "", shortLength, nullptr},
    });
    EXPECT_TRUE(Sanitizer::suspectsTypo("I will be late becuase"));
    EXPECT_FALSE(Sanitizer::suspectsTypo("I will be late becau"));
    EXPECT_TRUE(Sanitizer::language().startsWith("en_")) << Sanitizer::language().toStdString();

    SpellChecker::setShared(nullptr);
    LanguageRecognizer::setShared(nullptr);
    Sanitizer::resetForTesting({"en-US"});
}

} // namespace

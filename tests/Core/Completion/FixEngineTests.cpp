#include "Core/Completion/FixEngine.h"
#include "Core/Completion/Sanitizer.h"
#include "Platform/Sim/FakeSpellChecker.h"
#include "Platform/Sim/ScriptedLanguageRecognizer.h"
#include "Platform/Sim/ScriptedSystemModel.h"
#include "TestSupport/QtPrinters.h"

#include <gtest/gtest.h>

using namespace moxly;

namespace {

std::string describe(const std::optional<Fix>& fix)
{
    if (!fix)
        return "none";
    static const char* const kinds[] = {"spelling", "capitalization", "grammar"};
    return std::string(kinds[int(fix->kind)]) + " \"" + fix->original.toStdString() + "\" → \""
        + fix->replacement.toStdString() + "\" trailing \"" + fix->trailing.toStdString() + "\""
        + (fix->confident ? " confident" : "");
}

QStringList& warnings()
{
    static QStringList list;
    return list;
}

// A small dictionary with scripted guesses; recognition answers English, or German for "Grüße".
class FixEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        spell.addWords({"I", "receive", "hello", "help", "so", "world", "we", "met", "store", "word", "rod", "cat",
                        "cut", "allot", "tea", "the"});
        spell.setGuesses("recieve", {"receive", "deceive"});
        spell.setGuesses("helo", {"hello"});
        spell.setGuesses("Helo", {"hello"});
        spell.setGuesses("doesnt", {"doesn't"});
        spell.setGuesses("wrod", {"rod", "word"});
        spell.setGuesses("cst", {"at", "cat", "cut"});
        spell.setGuesses("alot", {"a lot", "a-lot", "ALOT", "allot"});
        spell.setGuesses("hlep", {"heap", "help"});
        spell.setGuesses("wrlod", {"world"});
        spell.setGuesses("teh", {"tea", "the"});
        spell.setGuesses("nerar", {"x1", "x2", "x3", "x4", "x5", "x6", "near"});
        spell.setGuesses("morgn", {"morgen"});
        SpellChecker::setShared(&spell);
        recognizer.answer(QStringLiteral("Grüße"), QStringLiteral("de"));
        recognizer.answer(QString(), QStringLiteral("en"));
        LanguageRecognizer::setShared(&recognizer);
        Sanitizer::resetForTesting({QStringLiteral("en-US"), QStringLiteral("de-DE")});
        FixEngine::ignored().clear();
        warnings().clear();
        previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
            if (type == QtWarningMsg)
                warnings().append(m);
        });
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        SpellChecker::setShared(nullptr);
        LanguageRecognizer::setShared(nullptr);
        Sanitizer::resetForTesting({QStringLiteral("en-US")});
        FixEngine::ignored().clear();
    }

    FakeSpellChecker spell{QStringList{}, QStringList{"en_US", "de_DE"}};
    ScriptedLanguageRecognizer recognizer;
    QtMessageHandler previousHandler = nullptr;
};

constexpr auto spelling = Fix::Kind::spelling;
constexpr auto capitalization = Fix::Kind::capitalization;

} // namespace

TEST_F(FixEngineTest, SpellingAndCapitalization)
{
    struct Case {
        const char* before;
        bool midWord;
        std::optional<Fix> expected;
    };
    const Case cases[] = {
        // Finished and unfinished misspelt words.
        {"I recieve ", false, Fix{spelling, "recieve", "receive", " ", true}},
        {"I recieve", false, std::nullopt},
        {"I recieve", true, Fix{spelling, "recieve", "receive", "", false}},
        {"I recv", true, std::nullopt},  // fewer than 6 characters
        {"I think it doesnt", true, Fix{spelling, "doesnt", "doesn't", "", false}},  // no contraction mid-word

        // The lone "i".
        {"i ", false, Fix{spelling, "i", "I", " ", true}},
        {"i, ", false, std::nullopt},
        {"i. ", false, Fix{spelling, "i", "I", ". ", true}},
        {"so x ", false, std::nullopt},

        // Contractions.
        {"so dont ", false, Fix{spelling, "dont", "don't", " ", true}},
        {"dont ", false, Fix{spelling, "dont", "Don't", " ", true}},
        {"Hello. dont ", false, Fix{spelling, "dont", "Don't", " ", true}},
        {"Dont ", false, Fix{spelling, "Dont", "Don't", " ", true}},
        {"Hello. im ", false, Fix{spelling, "im", "I'm", " ", true}},
        {"so ive.", false, Fix{spelling, "ive", "I've", ".", true}},

        // Capitalization after a sentence end, never of the first word of a text.
        {"Hello. world ", false, Fix{capitalization, "world", "World", " ", false}},
        {"Really? world ", false, Fix{capitalization, "world", "World", " ", false}},
        {"world ", false, std::nullopt},
        {"Hello. world", true, std::nullopt},  // not finished
        {"so world ", false, std::nullopt},

        // Exclusions.
        {"We met Ann ", false, std::nullopt},
        {"iPhone ", false, std::nullopt},
        {"abc123 ", false, std::nullopt},
        {"@helo ", false, std::nullopt},
        {"#helo ", false, std::nullopt},
        {"/helo ", false, std::nullopt},
        {"see https://example.com/a helo ", false, std::nullopt},
        {"see www.example.com helo ", false, std::nullopt},
        {"see https://x.io and then a long stretch of words on helo ", false,
         Fix{spelling, "helo", "hello", " ", true}},  // the address is more than 40 characters back

        // What may follow the word.
        {"so helo\n", false, std::nullopt},
        {"so helo    ", false, std::nullopt},
        {"so helo.. ", false, Fix{spelling, "helo", "hello", ".. ", true}},
        {"so helo,  ", false, std::nullopt},
        {"so helo* ", false, std::nullopt},
        {"so helo\u201D", false, Fix{spelling, "helo", "hello", "\u201D", true}},

        // Letter case of the replacement.
        {"Hello. helo ", false, Fix{spelling, "helo", "Hello", " ", true}},
        {"helo ", false, Fix{spelling, "helo", "hello", " ", true}},
        {"Helo ", false, Fix{spelling, "Helo", "Hello", " ", true}},

        // Ranking and confidence.
        {"I recieve ", false, Fix{spelling, "recieve", "receive", " ", true}},
        {"a wrod ", false, Fix{spelling, "wrod", "word", " ", true}},       // same first letter wins
        {"a cst ", false, Fix{spelling, "cst", "cat", " ", false}},         // "cut" is as close
        {"a teh ", false, Fix{spelling, "teh", "tea", " ", false}},         // a transposition costs 1
        {"so alot ", false, Fix{spelling, "alot", "allot", " ", true}},     // blanks, dashes, the word itself dropped
        {"so hlep ", false, Fix{spelling, "hlep", "help", " ", true}},      // "heap" is 2 away, too far for 4 letters
        {"so wrlod ", false, Fix{spelling, "wrlod", "world", " ", false}},  // 2 away, allowed for 5 letters
        {"so nerar ", false, std::nullopt},                                   // only the first 6 guesses count
        {"so qqqq ", false, std::nullopt},                                    // no guesses
    };
    for (const Case& c : cases) {
        const auto got = FixEngine::spellingFix(QString::fromUtf8(c.before), c.midWord);
        EXPECT_EQ(got, c.expected) << "\"" << c.before << "\": got " << describe(got) << ", expected "
                                   << describe(c.expected);
    }
}

TEST_F(FixEngineTest, DismissedWordsStayDismissed)
{
    FixEngine::ignored().insert(QStringLiteral("helo"));
    FixEngine::ignored().insert(QStringLiteral("i"));
    EXPECT_EQ(FixEngine::spellingFix(QStringLiteral("so helo "), false), std::nullopt);
    EXPECT_EQ(FixEngine::spellingFix(QStringLiteral("Hello. Helo "), false), std::nullopt);
    EXPECT_EQ(FixEngine::spellingFix(QStringLiteral("i "), false), std::nullopt);
}

TEST_F(FixEngineTest, ChecksInTheLanguageOfTheText)
{
    const auto fix = FixEngine::spellingFix(QStringLiteral("Viele Grüße und bis morgn "), false);
    EXPECT_EQ(fix, (Fix{spelling, "morgn", "morgen", " ", true}));
    EXPECT_EQ(spell.checkedLanguages().last(), QStringLiteral("de_DE"));
    EXPECT_EQ(Sanitizer::language(), QStringLiteral("en"));  // detected, not stored
}

TEST_F(FixEngineTest, Split)
{
    struct Case {
        const char* before;
        std::optional<FixEngine::Split> expected;
    };
    const Case cases[] = {
        {"so qui", FixEngine::Split{"so ", "qui", ""}},
        {"end. ", FixEngine::Split{"", "end", ". "}},
        {"I don\u2019t, ", FixEngine::Split{"I ", "don\u2019t", ", "}},
        {"a...", FixEngine::Split{"", "a", "..."}},
        {"a....", std::nullopt},
        {"a\r\n", std::nullopt},
        {"!!", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixEngine::split(QString::fromUtf8(c.before)), c.expected) << c.before;

    EXPECT_TRUE(FixEngine::isSentenceStart(QString()));
    EXPECT_TRUE(FixEngine::isSentenceStart(QStringLiteral("Done!  \t")));
    EXPECT_FALSE(FixEngine::isSentenceStart(QStringLiteral("Done.\n")));
    EXPECT_FALSE(FixEngine::isSentenceStart(QStringLiteral("so ")));
}

TEST_F(FixEngineTest, Damerau)
{
    const std::tuple<const char*, const char*, int> cases[] = {
        {"ab", "ba", 1},  {"ca", "abc", 3},  {"", "abc", 3},         {"abc", "", 3},
        {"kitten", "sitting", 3}, {"recieve", "receive", 1}, {"wrlod", "world", 2}, {"same", "same", 0},
        {"cafe\u0301", "cafe", 1},  // a decomposed letter is one character
    };
    for (const auto& [a, b, expected] : cases)
        EXPECT_EQ(FixEngine::damerau(QString::fromUtf8(a), QString::fromUtf8(b)), expected) << a << " / " << b;
}

TEST_F(FixEngineTest, FinishedSentence)
{
    using Sentence = FixEngine::FinishedSentence;
    struct Case {
        const char* before;
        std::optional<Sentence> expected;
    };
    const QString long320 = QStringLiteral("word ").repeated(63) + QStringLiteral("abcd.");  // 320 characters
    const Case cases[] = {
        {"Their going to the store tomorrow. ", Sentence{"Their going to the store tomorrow.", " "}},
        {"Ok. ", std::nullopt},
        {"First one. Their going to the store tomorrow!  ", Sentence{"Their going to the store tomorrow!", "  "}},
        {"Their going to the store tomorrow.   ", std::nullopt},  // a third blank
        {"Hi there\n  is this the right place?", Sentence{"is this the right place?", ""}},
        {"Version 1.2 is out for all of you.", Sentence{"Version 1.2 is out for all of you.", ""}},
        {"Their going to the store tomorrow", std::nullopt},
        {"Three words only.", std::nullopt},
        {"Mail me at ada@example.com today.", std::nullopt},
        {"See https://example.com for more.", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixEngine::finishedSentence(QString::fromUtf8(c.before)), c.expected) << c.before;
    EXPECT_EQ(FixEngine::finishedSentence(long320), (Sentence{long320, QString()}));
    EXPECT_EQ(FixEngine::finishedSentence(QStringLiteral("x") + long320), std::nullopt);
}

TEST_F(FixEngineTest, Validated)
{
    const char* const store = "Their going to the store tomorrow.";
    const char* const friday = "Can you send me the report by friday?";
    const char* const house = "we was going to there house.";
    struct Case {
        const char* output;
        const char* original;
        const char* expected;  // nullptr: rejected
    };
    const Case cases[] = {
        {"They're going to the store tomorrow.", store, "They're going to the store tomorrow."},
        {"  \"They're going to the store tomorrow.\"\n", store, "They're going to the store tomorrow."},
        {"They're going to the store tomorrow.\nI fixed their.", store, "They're going to the store tomorrow."},
        {store, store, nullptr},
        {" \n ", store, nullptr},
        {"Here is the corrected sentence: They're going to the store tomorrow.", store, nullptr},
        {"Corrected: They're going.", store, nullptr},
        {"Sure! They're going to the store tomorrow.", store, nullptr},
        {"The sentence is already correct.", store, nullptr},
        {"No changes needed.", store, nullptr},
        {"I'm sorry, I can't do that.", store, nullptr},
        {"Their going to the store tomorrow", store, nullptr},  // only the final mark was missing
        {"Can you send me the report by Friday", friday, "Can you send me the report by Friday?"},
        {"Can you send me the report by Friday.", friday, "Can you send me the report by Friday?"},
        {"Can you send me the report by Friday!", friday, "Can you send me the report by Friday?"},
        {"Can you send me the report by friday.", friday, nullptr},  // the swapped mark was the only change
        {"We were going to their house.", house, "We were going to their house."},  // 2 of 6
        {"We were going over their house.", house, nullptr},                        // 3 of 6
        {"We were all going to go to their house.", house, nullptr},                // 3 more words
        {"we was going, to there house.", house, "we was going, to there house."},  // punctuation is free
    };
    for (const Case& c : cases) {
        const auto got = FixEngine::validated(QString::fromUtf8(c.output), QString::fromUtf8(c.original));
        const std::optional<QString> expected = c.expected ? std::optional(QString::fromUtf8(c.expected)) : std::nullopt;
        EXPECT_EQ(got, expected) << c.output;
    }
    EXPECT_EQ(FixEngine::wordDistance({"a", "b", "c"}, {"a", "c"}), 1);
    EXPECT_EQ(FixEngine::wordDistance({"(yes)", "no"}, {"yes", "no!"}), 0);
    EXPECT_EQ(FixEngine::wordDistance({}, {"a", "b"}), 2);
}

TEST_F(FixEngineTest, Proofread)
{
    const QString sentence = QStringLiteral("Their going to the store tomorrow.");
    const QString corrected = QStringLiteral("They're going to the store tomorrow.");
    ScriptedSystemModel model;
    model.answer(QStringLiteral("Their going"), SystemModel::Response::content(corrected));
    model.answer(QStringLiteral("chatter"), SystemModel::Response::content(QStringLiteral("Sure, here it is.")));
    model.answer(QString(), SystemModel::Response::failed(QStringLiteral("The model crashed.")));

    model.setAvailability(SystemModel::Availability::unavailable(SystemModel::UnavailableReason::notEnabled));
    EXPECT_EQ(FixEngine::proofread(sentence, {}, model), std::nullopt);
    EXPECT_TRUE(model.sessions().isEmpty());

    model.setAvailability(SystemModel::Availability::available());
    EXPECT_EQ(FixEngine::proofread(sentence, {}, model), corrected);
    const auto call = model.calls().last();
    EXPECT_EQ(call.prompt, sentence);
    EXPECT_EQ(call.options, (SystemModel::Options{true, 120}));
    const auto& entries = call.transcript.entries;
    ASSERT_EQ(entries.size(), 9);
    EXPECT_EQ(entries[0].kind, SystemModelTranscript::Entry::Kind::instructions);
    EXPECT_EQ(entries[0].text(), FixEngine::proofInstructions());
    EXPECT_TRUE(entries[0].text().startsWith(QStringLiteral("You are a careful proofreader.")));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[1 + 2 * i].kind, SystemModelTranscript::Entry::Kind::prompt);
        EXPECT_TRUE(entries[1 + 2 * i].options.isUnset());
        EXPECT_EQ(entries[1 + 2 * i].text(), FixEngine::proofShots()[i].first);
        EXPECT_EQ(entries[2 + 2 * i].text(), FixEngine::proofShots()[i].second);
    }
    EXPECT_EQ(entries[5].text(), QStringLiteral("Can you send me the report by friday?"));

    // Rejected output, a model error, a cancelled request: nothing, and nothing logged.
    EXPECT_EQ(FixEngine::proofread(QStringLiteral("This is chatter bait for the model."), {}, model), std::nullopt);
    EXPECT_EQ(FixEngine::proofread(QStringLiteral("Something else entirely here."), {}, model), std::nullopt);
    CancelToken cancelled;
    cancelled.cancel();
    model.setReportsCancellation(false);  // the answer arrives anyway
    EXPECT_EQ(FixEngine::proofread(sentence, cancelled, model), std::nullopt);
    EXPECT_TRUE(warnings().isEmpty());
}

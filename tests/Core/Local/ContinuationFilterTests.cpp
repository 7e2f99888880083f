#include "Core/Local/ContinuationFilter.h"

#include <gtest/gtest.h>

using namespace moxly;

namespace {

using Discard = ContinuationFilter::Discard;
constexpr CompletionLength shortLength = CompletionLength::short_;
constexpr CompletionLength currentWord = CompletionLength::currentWord;
const QString B = "We should meet tomorrow";

std::string describe(const std::optional<Discard>& d)
{
    return d ? ContinuationFilter::rawValue(*d).toStdString() : std::string("kept");
}

} // namespace

TEST(ContinuationFilter, Truncate)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"just some words", "just some words"},
        {"", ""},
        {"first line\nsecond", "first line"},
        {"first line\r\nsecond", "first line"},
        {"carriage\rreturn", "carriage"},
        {"\nleading break", ""},
        {"Sure thing. I will do it", "Sure thing."},
        {"He said \"go.\" Then left", "He said \"go.\""},
        {"(really!) yes", "(really!)"},
        {"is it 3.5 today? yes", "is it 3.5 today?"},
        {"see e.g.x or 3.5 apples", "see e.g.x or 3.5 apples"},
        {"ends with a period.", "ends with a period."},
        {"one. two\nthree. four", "one."},
        {QString::fromUtf8("Done.\u00A0next"), QString::fromUtf8("Done.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContinuationFilter::truncate(c.in), c.out) << c.in.toStdString();
}

TEST(ContinuationFilter, StopRule)
{
    const struct {
        QString decoded;
        bool stop;
    } cases[] = {
        {"done.", false},          {"done. next", true},   {"done.\n", true},  {"a line\n", true},
        {"no end yet", false},     {"what? ", true},       {"3.5 apples", false}, {"\"quoted.\" x", true},
        {"", false},               {"wow!", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContinuationFilter::shouldStop(c.decoded), c.stop) << c.decoded.toStdString();
}

TEST(ContinuationFilter, DiscardReasons)
{
    const struct {
        QString text;
        QString before;
        CompletionLength length;
        std::optional<Discard> reason;
    } cases[] = {
        {"   ", B, shortLength, Discard::empty},
        {" \n\t ", B, shortLength, Discard::empty},
        {"", B, currentWord, Discard::empty},
        // Echoes of the text before the caret.
        {" meet tomorrow at noon", B, shortLength, Discard::repeatsPrefix},
        {" we should meet tomorrow", "Yes. We should meet tomorrow", shortLength, Discard::repeatsPrefix},
        {" and then sounds like", "It sounds like a plan and then sounds like", shortLength, Discard::repeatsPrefix},
        // The first 12 characters hold no space: not an echo by the first rule.
        {"abcdefghijklmnop", "xx abcdefghijklmnop", shortLength, Discard::repeatsPrefix},
        {"abcdefghijkl and so on", "abc abcdefghijkl q", shortLength, std::nullopt},
        // Place-holders.
        {" hi [Name], thanks", B, shortLength, Discard::placeholder},
        {" dear <recipient> hello", B, shortLength, Discard::placeholder},
        {" use {{value}} here", B, shortLength, Discard::placeholder},
        {" fill ___ in please", B, shortLength, Discard::placeholder},
        {" Lorem ipsum dolor sit", B, shortLength, Discard::placeholder},
        {" LOREM IPSUM dolor sit", B, shortLength, Discard::placeholder},
        {" call XXX now please", B, shortLength, Discard::placeholder},
        {" and then <|endoftext", B, shortLength, Discard::placeholder},
        {" two [lines\n] apart", B, shortLength, std::nullopt},
        // Loops.
        {" very very very good indeed", B, shortLength, Discard::loop},
        {" a b a b a b", B, shortLength, std::nullopt},
        {" very very very", B, shortLength, std::nullopt},  // only three words
        {" Very very very good", B, shortLength, std::nullopt},  // case counts
        // Too short.
        {" ok", "Sounds good.", shortLength, Discard::tooShort},
        {" ok", "Sounds good.", currentWord, std::nullopt},
        {" Yes.", "Sounds good.", shortLength, Discard::tooShort},
        {" hello", "", shortLength, Discard::tooShort},
        {"milk.", "Remember to buy ", shortLength, std::nullopt},
        {"milk.", "Remember to buy", shortLength, std::nullopt},
        {" milk.\u201D", "She said \u201CBuy", shortLength, std::nullopt},
        {"ckly", "so qui", shortLength, std::nullopt},
        {"_id", "user", shortLength, std::nullopt},
        {" and then we can talk about it", "So", shortLength, std::nullopt},
        // Combining marks are part of their word.
        {" नाना नानी के घर", "हम जा रहे हैं", shortLength, std::nullopt},
        {" नमस्ते", "Sounds good.", shortLength, Discard::tooShort},
        {" cafe\u0301s", "Sounds good.", shortLength, Discard::tooShort},
        {" cafe\u0301s cafe\u0301s cafe\u0301s ok", B, shortLength, Discard::loop},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(ContinuationFilter::discardReason(c.text, c.before, c.length)), describe(c.reason))
            << '"' << c.text.toStdString() << "\" after \"" << c.before.toStdString() << '"';
    }
}

TEST(ContinuationFilter, RawValues)
{
    EXPECT_EQ(ContinuationFilter::rawValue(Discard::empty), "empty");
    EXPECT_EQ(ContinuationFilter::rawValue(Discard::repeatsPrefix), "repeatsPrefix");
    EXPECT_EQ(ContinuationFilter::rawValue(Discard::placeholder), "placeholder");
    EXPECT_EQ(ContinuationFilter::rawValue(Discard::loop), "loop");
    EXPECT_EQ(ContinuationFilter::rawValue(Discard::tooShort), "tooShort");
}

TEST(ContinuationFilter, MidWordCompletion)
{
    EXPECT_TRUE(ContinuationFilter::isMidWordCompletion("ckly", "so qui"));
    EXPECT_TRUE(ContinuationFilter::isMidWordCompletion("2", "room 4"));
    EXPECT_TRUE(ContinuationFilter::isMidWordCompletion(QString::fromUtf8("ön"), QString::fromUtf8("sch")));
    EXPECT_FALSE(ContinuationFilter::isMidWordCompletion(" ckly", "so qui"));
    EXPECT_FALSE(ContinuationFilter::isMidWordCompletion("ckly", "so qui "));
    EXPECT_FALSE(ContinuationFilter::isMidWordCompletion("ckly", ""));
    EXPECT_FALSE(ContinuationFilter::isMidWordCompletion("", "so qui"));
}

TEST(ContinuationFilter, Finish)
{
    const QString T1 = "App: Mail\nSubject: Hi\n\nHey Velka, thanks for getting back to me so qui";
    const struct {
        const char* name;
        QString generated;
        std::optional<QString> heal;
        QString before;
        std::optional<QString> after;
        CompletionLength length;
        std::optional<QString> text;
        std::optional<Discard> reason;
    } cases[] = {
        {"mid-word heal", " quickly about the proposal.", QString(" qui"), T1, std::nullopt, shortLength,
         QString("ckly about the proposal."), std::nullopt},
        {"space heal", " milk and eggs", QString(" "), "Remember to buy ", std::nullopt, shortLength,
         QString("milk and eggs"), std::nullopt},
        {"heal prefix absent from output", "milk and eggs", QString(" "), "Remember to buy ", std::nullopt,
         shortLength, QString("milk and eggs"), std::nullopt},
        {"nothing before", " hello", std::nullopt, "", std::nullopt, shortLength, std::nullopt, Discard::tooShort},
        {"cut at sentence end", " and then we go. Later on", std::nullopt, "So", std::nullopt, shortLength,
         QString(" and then we go."), std::nullopt},
        {"trailing spaces and tabs go", " and then we go \t ", std::nullopt, "So", std::nullopt, shortLength,
         QString(" and then we go"), std::nullopt},
        {"overlap with the rest of the line", " milk and eggs", std::nullopt, "Buy", QString("Eggs too"),
         shortLength, QString(" milk and"), std::nullopt},
        {"after is trimmed first", " milk and eggs", std::nullopt, "Buy", QString("  \teggs"), shortLength,
         QString(" milk and"), std::nullopt},
        {"one-character overlap kept", " milk and eggs", std::nullopt, "Buy", QString("s"), shortLength,
         QString(" milk and eggs"), std::nullopt},
        {"blank after ignored", " milk and eggs", std::nullopt, "Buy", QString(" \t "), shortLength,
         QString(" milk and eggs"), std::nullopt},
        {"overlap leaves nothing", " eggs", std::nullopt, "Buy", QString(" eggs please"), shortLength,
         std::nullopt, Discard::empty},
        {"placeholder", " dear [Name] thanks", std::nullopt, "Hi", std::nullopt, shortLength, std::nullopt,
         Discard::placeholder},
        {"line break first", "\nnext paragraph", std::nullopt, "Hi there", std::nullopt, shortLength, std::nullopt,
         Discard::empty},
    };
    for (const auto& c : cases) {
        const auto r = ContinuationFilter::finish(c.generated, c.heal, c.before, c.after, c.length);
        EXPECT_EQ(r.text, c.text) << c.name << ": got \"" << r.text.value_or("(none)").toStdString() << '"';
        EXPECT_EQ(describe(r.discard), describe(c.reason)) << c.name;
        EXPECT_NE(r.text.has_value(), r.discard.has_value()) << c.name;
        if (r.text) {
            EXPECT_FALSE(r.text->endsWith(' ') || r.text->endsWith('\t')) << c.name;
        }
    }
}

TEST(ContinuationFilter, HealPrefixIsStrippedOnlyAtACharacterBoundary)
{
    // "e" followed by a combining accent is one character, which does not begin with "e".
    const QString generated = QString::fromUtf8("e\u0301 and more words");
    const auto r = ContinuationFilter::finish(generated, QString("e"), "caf", std::nullopt, shortLength);
    ASSERT_TRUE(r.text.has_value());
    EXPECT_EQ(*r.text, generated);
}

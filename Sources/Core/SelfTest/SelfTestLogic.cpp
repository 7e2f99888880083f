// The logic mode: rule checks of the local engine's pure logic (token table, token healing,
// prompt layout, stop and discard rules), with no model, file or network.
#include "Core/Completion/Sanitizer.h"
#include "Core/Local/ContinuationFilter.h"
#include "Core/Local/LocalPrompt.h"
#include "Core/Local/TokenHealing.h"
#include "Core/Local/TokenTable.h"
#include "Core/SelfTest/SelfTest.h"
#include "Core/SelfTest/ToyTokenizer.h"
#include "Support/TextUtil.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace moxly {

namespace {

using Discard = ContinuationFilter::Discard;
constexpr CompletionLength kShort = CompletionLength::short_;

// ---- token table -----------------------------------------------------------------------------

// Random token texts of 1 to `maxLength` characters from a small alphabet that mixes one-, two-,
// three- and four-byte characters and a blank.
std::vector<std::string> randomTexts(std::mt19937_64& rng, int count, int maxLength)
{
    static const char* const alphabet[] = {" ", "a", "b", "c", "d", "e", "\u00E9", "\u65E5", "\U0001F389"};
    std::uniform_int_distribution<int> length(1, maxLength);
    std::uniform_int_distribution<int> pick(0, std::size(alphabet) - 1);
    std::vector<std::string> texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) {
        std::string text;
        for (int n = length(rng); n > 0; --n)
            text += alphabet[pick(rng)];
        texts.push_back(std::move(text));
    }
    return texts;
}

void tokenTableSection(std::optional<uint64_t> seed)
{
    SelfTest::print(QStringLiteral("== token table"));
    const uint64_t usedSeed = seed ? *seed : (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
    SelfTest::print(QStringLiteral("  seed %1 (repeat this table with --selftest-logic --seed %1)").arg(usedSeed));
    std::mt19937_64 rng(usedSeed);

    const std::vector<std::string> texts = randomTexts(rng, 4000, 5);
    const TokenTable table(static_cast<int>(texts.size()),
                           [&](int32_t id) { return std::optional<std::string>(texts[size_t(id)]); });
    int mismatches = 0;
    for (const std::string& prefix : randomTexts(rng, 300, 3)) {
        std::vector<int32_t> expected;
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i].starts_with(prefix))
                expected.push_back(static_cast<int32_t>(i));
        std::vector<int32_t> found = table.ids(std::string_view(prefix));
        std::sort(found.begin(), found.end());
        if (found != expected || table.hasToken(std::string_view(prefix)) != !expected.empty())
            ++mismatches;
    }
    SelfTest::check(mismatches == 0, QStringLiteral("prefix range lookup equals brute force (300 random prefixes)"),
                    [&] { return QStringLiteral("%1 mismatches").arg(mismatches); });

    const TokenTable partial(3, [](int32_t) { return std::optional<std::string>("\xEF\xBF\xBDx"); });
    SelfTest::check(!partial.hasToken(QString(QChar(0xFFFD))), QStringLiteral("partial-UTF-8 tokens are excluded"));
}

// ---- token healing ---------------------------------------------------------------------------

const QStringList& toyWords()
{
    static const QStringList words = {
        QStringLiteral(" Hey"), QStringLiteral(" Velka"), QStringLiteral(","), QStringLiteral(" thanks"),
        QStringLiteral(" for"), QStringLiteral(" getting"), QStringLiteral(" back"), QStringLiteral(" to"),
        QStringLiteral(" me"), QStringLiteral(" so"), QStringLiteral(" qui"), QStringLiteral(" quick"),
        QStringLiteral(" quite"), QStringLiteral(" quiet"), QStringLiteral(" quickly"), QStringLiteral("ckly"),
        QStringLiteral(" about"), QStringLiteral(" the"), QStringLiteral(" proposal"), QStringLiteral("."),
        QStringLiteral("Remember"), QStringLiteral(" to"), QStringLiteral(" buy"), QStringLiteral(" milk"),
        QStringLiteral(" eggs"), QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("!"),
        QStringLiteral(" Great"), QStringLiteral(" job"), QStringLiteral(u"🎉"), QStringLiteral(" Das"),
        QStringLiteral(" ist"), QStringLiteral(" sch"), QStringLiteral(u" schön"), QStringLiteral(u"日本"),
        QStringLiteral(u"日本語"), QStringLiteral(u" Café"), QStringLiteral(" caf"), QStringLiteral(u" café"),
        QStringLiteral(u"é"), QStringLiteral("\n"), QStringLiteral("\n\n"), QStringLiteral(" Europ"),
        QStringLiteral(" Europe"), QStringLiteral(" European"), QStringLiteral("Hello"), QStringLiteral(" there"),
    };
    return words;
}

void healingSection()
{
    SelfTest::print(QStringLiteral("== token healing plans"));
    SelfTest::ToyTokenizer toy(toyWords());
    const TokenTable table = toy.table();
    const auto encode = [&](const QString& text) { return toy.encode(text); };
    const auto tokenText = [&](int32_t id) { return toy.text(id); };
    const auto plan = [&](const QString& text) { return TokenHealing::plan(text, encode, tokenText, table); };
    const auto spelled = [&](const std::vector<int32_t>& ids) {
        QString out;
        for (int32_t id : ids)
            if (const auto t = toy.text(id))
                out += QString::fromStdString(*t);
        return out;
    };
    const auto got = [](const std::optional<QString>& text) {
        return [text] { return QStringLiteral("got ") + SelfTest::described(text); };
    };

    const QString t1 = QStringLiteral("App: Mail\nSubject: Hi\n\nHey Velka, thanks for getting back to me so qui");
    const HealPlan p1 = plan(t1);
    SelfTest::check(p1.healPrefix == QStringLiteral(" qui"), QStringLiteral("mid-word: heal prefix is the dropped partial word"),
                    got(p1.healPrefix));
    std::vector<int32_t> t1Tokens = toy.encode(t1);
    if (!t1Tokens.empty())
        t1Tokens.pop_back();
    SelfTest::check(p1.tokens == t1Tokens, QStringLiteral("mid-word: last token dropped from the prompt"));

    QStringList quiTexts;
    for (int32_t id : table.ids(QStringLiteral(" qui")))
        quiTexts.append(QString::fromStdString(toy.text(id).value_or(std::string())));
    quiTexts.sort();
    quiTexts.removeDuplicates();
    QStringList quiExpected = {QStringLiteral(" qui"), QStringLiteral(" quick"), QStringLiteral(" quite"),
                               QStringLiteral(" quiet"), QStringLiteral(" quickly")};
    quiExpected.sort();
    SelfTest::check(quiTexts == quiExpected,
                    QStringLiteral("mid-word: first token constrained to tokens starting with ' qui'"),
                    [&] { return SelfTest::described(quiTexts); });

    const auto midWord = ContinuationFilter::finish(QStringLiteral(" quickly about the proposal."), p1.healPrefix, t1,
                                                    std::nullopt, kShort);
    const QString midWordExpected = QStringLiteral("ckly about the proposal.");
    SelfTest::check(midWord.text == midWordExpected, QStringLiteral("mid-word: output continues exactly at the caret"),
                    got(midWord.text));
    const auto midWordClean = Sanitizer::clean(midWord.text.value_or(QString()), t1, QString(), kShort);
    SelfTest::check(midWordClean == midWordExpected, QStringLiteral("mid-word: survives Sanitizer.clean"),
                    got(midWordClean));

    const QString buy = QStringLiteral("Remember to buy ");
    const HealPlan p2 = plan(buy);
    SelfTest::check(p2.healPrefix == QStringLiteral(" "), QStringLiteral("trailing space: heal prefix is the stripped space"));
    SelfTest::check(p2.tokens == toy.encode(QStringLiteral("Remember to buy")),
                    QStringLiteral("trailing space: space removed from the prompt tokens"));
    const auto trailing = ContinuationFilter::finish(QStringLiteral(" milk and eggs"), p2.healPrefix, buy, std::nullopt, kShort);
    const QString trailingExpected = QStringLiteral("milk and eggs");
    SelfTest::check(trailing.text == trailingExpected, QStringLiteral("trailing space: output has no leading space"),
                    got(trailing.text));
    const auto trailingClean = Sanitizer::clean(trailing.text.value_or(QString()), buy, QString(), kShort);
    SelfTest::check(trailingClean == trailingExpected, QStringLiteral("trailing space: survives Sanitizer.clean"),
                    got(trailingClean));

    SelfTest::check(plan(QStringLiteral("buy  ")).healPrefix == QStringLiteral("  "),
                    QStringLiteral("two trailing spaces: heal prefix is both spaces"));

    for (const QString& s : {QStringLiteral("Thanks!"), QStringLiteral("See you at 5pm."), QStringLiteral("Hello\n"),
                             QStringLiteral("Hello\n\n"), QStringLiteral(u"Great job 🎉"), QStringLiteral("(see below)"),
                             QStringLiteral("Total: $5")}) {
        const HealPlan p = plan(s);
        SelfTest::check(!p.healPrefix && p.tokens == toy.encode(s),
                        QStringLiteral("no healing after punctuation/newline/emoji: ") + SelfTest::quoted(s),
                        got(p.healPrefix));
    }

    const HealPlan longPlan =
        plan(QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(60) + QStringLiteral("Das ist sch"));
    SelfTest::check(longPlan.healPrefix == QStringLiteral(" sch"), QStringLiteral("long text: healing still keyed on the last token"),
                    got(longPlan.healPrefix));

    for (const QString& s : {QStringLiteral(u"Café au lait, très bi"), QStringLiteral(u"日本語"), QStringLiteral(u"日本"),
                             QStringLiteral(u"naïve résumé é"), QStringLiteral(u"Hello 😀 wor"), QStringLiteral(u"Ünïcödé")}) {
        const HealPlan p = plan(s);
        const QString rebuilt = spelled(p.tokens) + p.healPrefix.value_or(QString());
        const QString full = spelled(toy.encode(s));
        SelfTest::check(!p.healPrefix || rebuilt == full, QStringLiteral("non-ASCII tail is consistent: ") + SelfTest::quoted(s),
                        [&] { return QStringLiteral("rebuilt ") + SelfTest::quoted(rebuilt); });
    }

    const HealPlan empty = plan(QString());
    SelfTest::check(empty.tokens.empty() && !empty.healPrefix, QStringLiteral("empty text: nothing to feed, no healing"));
    const auto afterNothing = ContinuationFilter::finish(QStringLiteral(" hello"), std::nullopt, QString(), std::nullopt, kShort);
    SelfTest::check(!afterNothing.text, QStringLiteral("empty text: one-word ghost after nothing is dropped"));
    SelfTest::check(!plan(QStringLiteral("   ")).healPrefix, QStringLiteral("all-space text: no healing"));
    const HealPlan unknown = plan(QStringLiteral("so zzz"));
    SelfTest::check(!unknown.healPrefix && unknown.tokens == toy.encode(QStringLiteral("so zzz")),
                    QStringLiteral("no token can satisfy the prefix -> healing skipped (prompt untouched)"));
}

// ---- prompt ----------------------------------------------------------------------------------

void promptSection()
{
    SelfTest::print(QStringLiteral("== prompt"));
    const QString mail = LocalPrompt::header(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"),
                                             QStringLiteral("Lunch?\nplans"), {}, std::nullopt);
    SelfTest::check(mail == QStringLiteral("App: Mail\nSubject: Lunch? plans\n\n"), QStringLiteral("Mail header uses Subject"),
                    [&] { return SelfTest::quoted(mail); });
    SelfTest::check(LocalPrompt::header(QStringLiteral("Notes"), std::nullopt, QStringLiteral("Todo"), {}, std::nullopt) ==
                        QStringLiteral("App: Notes\nWindow: Todo\n\n"),
                    QStringLiteral("generic header"));
    SelfTest::check(LocalPrompt::header(QStringLiteral("Notes"), std::nullopt, std::nullopt, {}, std::nullopt) ==
                        QStringLiteral("App: Notes\n\n"),
                    QStringLiteral("header without window title"));
    SelfTest::check(LocalPrompt::header(QStringLiteral("Notes"), std::nullopt, QStringLiteral("x"),
                                        {QStringLiteral("Ivo"), QStringLiteral("Bix")}, std::nullopt)
                        .contains(QStringLiteral("Names: Ivo, Bix")),
                    QStringLiteral("names line only with >= 2 terms"));

    const QString text = QStringLiteral("word ").repeated(400) + QStringLiteral("end");
    const QString w1 = LocalPrompt::window(text);
    const qsizetype w1Count = TextUtil::characterCount(w1);
    SelfTest::check(w1Count >= 380 && w1Count <= 600, QStringLiteral("window is 400-600 chars"),
                    [&] { return QString::number(w1Count); });
    SelfTest::check(w1.startsWith(QStringLiteral("word")), QStringLiteral("window starts on a word boundary"));
    const QString w2 = LocalPrompt::window(text + QStringLiteral("s"));
    SelfTest::check(w2.startsWith(TextUtil::prefix(w1, 300)),
                    QStringLiteral("window start is stable across a keystroke (KV prefix stays cached)"));
    SelfTest::check(LocalPrompt::window(QStringLiteral("short text")) == QStringLiteral("short text"),
                    QStringLiteral("short text is untouched"));
}

// ---- stop & discard rules --------------------------------------------------------------------

void stopSection()
{
    SelfTest::print(QStringLiteral("== stop & discard rules"));
    struct Cut {
        const char* text;
        const char* expected;
        const char* name;
    };
    for (const Cut& c : {
             Cut{"Sure thing. I will do it", "Sure thing.", "stops after first sentence end"},
             Cut{"see e.g.x or 3.5 apples", "see e.g.x or 3.5 apples", "e.g.x and 3.5 are not sentence ends"},
             Cut{"is it 3.5 today? yes", "is it 3.5 today?", "question mark ends it"},
             Cut{"He said \"go.\" Then left", "He said \"go.\"", "closing quote kept after the period"},
             Cut{"first line\nsecond", "first line", "stops at first newline"},
         })
        SelfTest::check(ContinuationFilter::truncate(QString::fromUtf8(c.text)) == QString::fromUtf8(c.expected),
                        QString::fromUtf8(c.name));

    SelfTest::check(ContinuationFilter::shouldStop(QStringLiteral("done. next")),
                    QStringLiteral("shouldStop after sentence end + space"));
    SelfTest::check(!ContinuationFilter::shouldStop(QStringLiteral("done.")), QStringLiteral("no stop on a bare trailing period"));

    const QString b = QStringLiteral("We should meet tomorrow");
    const auto discard = [](const QString& output, const QString& before, std::optional<Discard> expected, const QString& name,
                            CompletionLength length = kShort) {
        SelfTest::check(ContinuationFilter::discardReason(output, before, length) == expected, name);
    };
    discard(QStringLiteral("   "), b, Discard::empty, QStringLiteral("discard: empty"));
    discard(QStringLiteral(" meet tomorrow at noon"), b, Discard::repeatsPrefix, QStringLiteral("discard: repeats the prefix tail"));
    discard(QStringLiteral(" we should meet tomorrow"), QStringLiteral("Yes. We should meet tomorrow"), Discard::repeatsPrefix,
            QStringLiteral("discard: starts by repeating earlier text"));
    for (const QString& p : {QStringLiteral(" hi [Name], thanks"), QStringLiteral(" dear <recipient> hello"),
                             QStringLiteral(" use {{value}} here"), QStringLiteral(" fill ___ in please"),
                             QStringLiteral(" Lorem ipsum dolor sit")})
        discard(p, b, Discard::placeholder, QStringLiteral("discard: placeholder ") + SelfTest::quoted(p));
    discard(QStringLiteral(" very very very good indeed"), b, Discard::loop, QStringLiteral("discard: 3x word loop"));
    discard(QStringLiteral(" a b a b a b"), b, std::nullopt, QStringLiteral("keep: alternating words are not a 3x loop"));
    discard(QStringLiteral(" ok"), QStringLiteral("Sounds good."), Discard::tooShort,
            QStringLiteral("discard: <2 words when not current-word"));
    discard(QStringLiteral("milk."), QStringLiteral("Remember to buy"), std::nullopt,
            QStringLiteral("keep: one word that closes an open sentence"));
    discard(QStringLiteral(" Yes."), QStringLiteral("Sounds good."), Discard::tooShort,
            QStringLiteral("discard: fragment after a finished sentence"));
    discard(QStringLiteral(" ok"), QStringLiteral("Sounds good."), std::nullopt, QStringLiteral("keep: one word in current-word mode"),
            CompletionLength::currentWord);
    discard(QStringLiteral("ckly"), QStringLiteral("so qui"), std::nullopt, QStringLiteral("keep: one-word mid-word completion"));
    discard(QStringLiteral(" and then we can talk about it"), QStringLiteral("So"), std::nullopt,
            QStringLiteral("keep: normal continuation"));
}

} // namespace

bool SelfTest::logic(std::optional<uint64_t> seed)
{
    passed = 0;
    failed = 0;
    tokenTableSection(seed);
    healingSection();
    promptSection();
    stopSection();
    printSummary();
    return failed == 0;
}

} // namespace moxly

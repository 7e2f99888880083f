#include "Core/Local/TokenHealing.h"

#include "Support/TextUtil.h"

#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <random>

using namespace moxly;

namespace {

// A small tokenizer that spells every text: pre-split into words (with one leading blank), runs of
// other symbols and runs of whitespace; a piece in the vocabulary is one token, any other piece
// becomes one token per character, growing the vocabulary as it goes.
class ToyTokenizer {
public:
    explicit ToyTokenizer(const QStringList& words)
    {
        for (const QString& w : words)
            add(w);
    }

    std::vector<int32_t> encode(const QString& text)
    {
        static const QRegularExpression pre(QStringLiteral(R"(\s?[\p{L}\p{N}_]+|\s?[^\s\p{L}\p{N}_]+|\s+)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
        std::vector<int32_t> ids;
        for (auto it = pre.globalMatch(text); it.hasNext();) {
            const QString piece = it.next().captured();
            if (vocab_.contains(piece)) {
                ids.push_back(vocab_.value(piece));
                continue;
            }
            for (const QString& c : TextUtil::characters(piece))
                ids.push_back(vocab_.contains(c) ? vocab_.value(c) : add(c));
        }
        return ids;
    }

    std::optional<std::string> text(int32_t id) const
    {
        if (id < 0 || id >= texts_.size())
            return std::nullopt;
        return texts_[id].toStdString();
    }

    QString decode(const std::vector<int32_t>& ids) const
    {
        QString out;
        for (int32_t id : ids)
            if (auto t = text(id))
                out += QString::fromStdString(*t);
        return out;
    }

    TokenTable table() const
    {
        return TokenTable(static_cast<int>(texts_.size()), [this](int32_t id) { return text(id); });
    }

    TokenHealing::Encode encoder()
    {
        return [this](const QString& s) { return encode(s); };
    }
    TokenHealing::TokenText tokenText() const
    {
        return [this](int32_t id) { return text(id); };
    }

private:
    int32_t add(const QString& piece)
    {
        if (vocab_.contains(piece))
            return vocab_.value(piece);
        const auto id = static_cast<int32_t>(texts_.size());
        vocab_.insert(piece, id);
        texts_.append(piece);
        return id;
    }

    QHash<QString, int32_t> vocab_;
    QStringList texts_;
};

QStringList toyWords()
{
    return QStringList{
        " Hey",  " Velka", ",",        " thanks", " for",    " getting", " back",   " to",     " me",
        " so",   " qui",   " quick",   " quite",  " quiet",  " quickly", "ckly",    " about",  " the",
        " proposal", ".",  "Remember", " to",     " buy",    " milk",    " eggs",   " ",       "  ",
        "!",     " Great", " job",     "🎉",      " Das",    " ist",     " sch",    " schön",  "日本",
        "日本語", " Café", " caf",     " café",   "é",       "\n",       "\n\n",    " Europ",  " Europe",
        " European", "Hello", " there", "\u0301",
    };
}

struct Fixture {
    ToyTokenizer tokenizer{toyWords()};
    TokenTable table = tokenizer.table();  // built once: characters added later are not in it

    HealPlan plan(const QString& text)
    {
        return TokenHealing::plan(text, tokenizer.encoder(), tokenizer.tokenText(), table);
    }
};

std::string show(const std::optional<QString>& s)
{
    return s ? '"' + s->toStdString() + '"' : std::string("none");
}

} // namespace

TEST(TokenHealing, Plans)
{
    const QString T1 = "App: Mail\nSubject: Hi\n\nHey Velka, thanks for getting back to me so qui";
    const QString longText = QString("The quick brown fox jumps over the lazy dog. ").repeated(60) + "Das ist sch";
    const struct {
        const char* name;
        QString text;
        std::optional<QString> heal;  // expected heal prefix
        QString fed;                  // the text whose encoding the plan feeds
    } cases[] = {
        {"inside a word", T1, QString(" qui"), T1.chopped(4)},
        {"one trailing space", "Remember to buy ", QString(" "), "Remember to buy"},
        {"two trailing spaces", "buy  ", QString("  "), "buy"},
        {"long text", longText, QString(" sch"), longText.chopped(4)},
        {"after punctuation", "Thanks!", std::nullopt, "Thanks!"},
        {"after a period", "See you at 5pm.", std::nullopt, "See you at 5pm."},
        {"after a line feed", "Hello\n", std::nullopt, "Hello\n"},
        {"after two line feeds", "Hello\n\n", std::nullopt, "Hello\n\n"},
        {"after an emoji", "Great job 🎉", std::nullopt, "Great job 🎉"},
        {"after a bracket", "(see below)", std::nullopt, "(see below)"},
        {"digit not in the table", "Total: $5", std::nullopt, "Total: $5"},
        {"no token starts with the fragment", "so zzz", std::nullopt, "so zzz"},
        {"one token", "Hello", std::nullopt, "Hello"},
        {"two tokens", "Hello there", std::nullopt, "Hello there"},
        {"three tokens", "Hey Hello there", QString(" there"), "Hey Hello"},
        {"empty text", "", std::nullopt, ""},
        {"only spaces", "   ", std::nullopt, "   "},
        {"tab is not a space", "Hello\t", std::nullopt, "Hello\t"},
        {"non-ASCII word", "Das ist sch\u00f6n", QString(" sch\u00f6n"), "Das ist"},
        {"last token splits a character", "Hey Velka cafe\u0301", std::nullopt, "Hey Velka cafe\u0301"},
        {"space after emoji", "Great job 🎉 ", QString(" "), "Great job 🎉"},
    };
    for (const auto& c : cases) {
        Fixture f;
        const HealPlan p = f.plan(c.text);
        EXPECT_EQ(show(p.healPrefix), show(c.heal)) << c.name;
        EXPECT_EQ(p.tokens, f.tokenizer.encode(c.fed)) << c.name;
    }
}

TEST(TokenHealing, TrailingSpacesNeedATokenThatStartsWithThem)
{
    // Without a two-blank token the text is fed whole and nothing is healed.
    QStringList words = toyWords();
    words.removeAll("  ");
    ToyTokenizer tokenizer(words);
    const TokenTable table = tokenizer.table();
    const HealPlan p = TokenHealing::plan("buy  ", tokenizer.encoder(), tokenizer.tokenText(), table);
    EXPECT_FALSE(p.healPrefix.has_value());
    EXPECT_EQ(p.tokens, tokenizer.encode("buy  "));

    // Text before the spaces that encodes to nothing: no healing either.
    const HealPlan q = TokenHealing::plan(
        "x ", [](const QString&) { return std::vector<int32_t>{}; }, tokenizer.tokenText(), table);
    EXPECT_FALSE(q.healPrefix.has_value());
}

TEST(TokenHealing, LastTokenTextMustBeTheTextsEnd)
{
    Fixture f;
    const QString text = "Das ist sch\u00f6n";
    const std::vector<int32_t> all = f.tokenizer.encode(text);

    const struct {
        const char* name;
        std::optional<std::string> lastText;
    } cases[] = {
        {"decodes differently", std::string(" scho\xcc\x88n")},  // the same word, decomposed
        {"partial character", std::string(" sch\xc3")},
        {"absent", std::nullopt},
        {"empty", std::string()},
    };
    for (const auto& c : cases) {
        auto tokenText = [&](int32_t id) { return id == all.back() ? c.lastText : f.tokenizer.text(id); };
        const HealPlan p = TokenHealing::plan(text, f.tokenizer.encoder(), tokenText, f.table);
        EXPECT_FALSE(p.healPrefix.has_value()) << c.name;
        EXPECT_EQ(p.tokens, all) << c.name;
    }
}

TEST(TokenHealing, PlannedTokensAndPrefixSpellTheText)
{
    // Random texts over words, blanks, accents, emoji, CJK and punctuation: whatever the plan, its
    // tokens decoded and followed by the heal prefix give back the text.
    const QStringList pieces{" qui", " quick", "ly", " ", "  ", "Das", " sch", "\u00f6n", "e\u0301", "日本",
                             "語", "🎉", ".", "!", "\n", "zz", "Hello", " there", "_", "5"};
    const QStringList fixed{"Café au lait, très bi", "日本語", "日本", "naïve résumé é", "Hello 😀 wor", "Ünïcödé"};
    for (const QString& text : fixed) {
        Fixture f;
        const HealPlan p = f.plan(text);
        EXPECT_EQ(f.tokenizer.decode(p.tokens) + p.healPrefix.value_or(QString()), text) << text.toStdString();
    }

    std::mt19937 rng(7);
    std::uniform_int_distribution<int> count(0, 8);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(pieces.size()) - 1);
    int healed = 0;
    for (int i = 0; i < 400; ++i) {
        QString text;
        for (int n = count(rng); n > 0; --n)
            text += pieces[pick(rng)];
        Fixture f;
        const HealPlan p = f.plan(text);
        EXPECT_EQ(f.tokenizer.decode(p.tokens) + p.healPrefix.value_or(QString()), text)
            << '"' << text.toStdString() << '"';
        if (p.healPrefix) {
            ++healed;
            EXPECT_TRUE(f.table.hasToken(*p.healPrefix));
        }
    }
    EXPECT_GT(healed, 50);  // the draw exercises both paths
}

TEST(TokenHealing, CommonPrefixLength)
{
    const struct {
        std::vector<int32_t> a, b;
        std::size_t n;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 4}, 2}, {{1, 2, 3}, {1, 2}, 2}, {{}, {1}, 0}, {{1}, {}, 0}, {{}, {}, 0},
        {{5, 6}, {5, 6}, 2},       {{9}, {8}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TokenHealing::commonPrefixLength(c.a, c.b), c.n);
    EXPECT_EQ(TokenHealing::commonPrefixLength(QStringList{"a", "b", "c"}, QStringList{"a", "b", "d"}), 2u);
}

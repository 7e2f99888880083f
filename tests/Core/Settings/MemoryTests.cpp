#include "Core/Settings/Memory.h"
#include "Platform/Sim/FakeSpellChecker.h"

#include "TestSupport/FileModes.h"
#include "TestSupport/Files.h"
#include "TestSupport/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <sys/stat.h>

using namespace moxly;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

struct MemoryFixture : ::testing::Test {
    test::TempDir dir;
    VirtualScheduler clock;
    FakeSpellChecker spell{{"we", "met", "saw", "hello", "world", "the", "Paris", "NASA", "note"}};
    bool learn = true;
    QString url = dir.file("share/Moxly/memory.json");

    std::unique_ptr<Memory> make()
    {
        return std::make_unique<Memory>(clock, spell, [this] { return learn; }, url);
    }
    int64_t today() const { return clock.currentDateTime().toSecsSinceEpoch() / 86400; }

    // Waits for the memory's queue, then runs what it handed to the main thread.
    Memory::Snapshot settle(Memory& m)
    {
        Memory::Snapshot s = m.snapshot();
        clock.runUntilIdle();
        return s;
    }
    // Lets the debounced save fire and finish.
    void saveNow(Memory& m)
    {
        clock.advance(Memory::saveDelayMs);
        settle(m);
    }

    QJsonObject file() const { return test::readJsonObject(url); }
    void writeFile(const QByteArray& data) { test::writeFile(url, data); }
    // A memory file of terms {key: {n, age in days, name, display}} and examples.
    struct T {
        const char* key;
        int n;
        int age;
        bool name;
        const char* display;
    };
    struct E {
        const char* app;
        const char* before;
        const char* accepted;
        int age;
    };
    void writeProfile(std::initializer_list<T> terms, std::initializer_list<E> examples = {})
    {
        QJsonObject t;
        for (const T& x : terms) {
            QJsonObject o{{"n", x.n}, {"last", qint64(today() - x.age)}, {"name", x.name}};
            if (x.display)
                o.insert("display", QString::fromUtf8(x.display));
            t.insert(QString::fromUtf8(x.key), o);
        }
        QJsonArray e;
        for (const E& x : examples)
            e.append(QJsonObject{{"app", x.app}, {"before", QString::fromUtf8(x.before)},
                                 {"accepted", QString::fromUtf8(x.accepted)}, {"day", qint64(today() - x.age)}});
        writeFile(QJsonDocument(QJsonObject{{"terms", t}, {"examples", e}, {"version", 1}}).toJson());
    }
};

QString describe(const Memory::Snapshot& s)
{
    QStringList out;
    for (const auto& t : s.terms)
        out.append(QStringLiteral("%1:%2:%3:%4").arg(t.key, t.display).arg(t.count).arg(t.isName ? "name" : "term"));
    return out.join(u' ');
}

TEST_F(MemoryFixture, LearnsWordsWhenASeparatorIsTyped)
{
    struct Case {
        const char* before; // the field's text before the separator
        const char* typed;  // the one character typed next
        const char* learned; // "key:display:n:kind", or "" for nothing
    } cases[] = {
        {"We met Anna", " ", "anna:Anna:1:name"},
        {"We met Paris", " ", "paris:Paris:1:name"}, // a name even when the checker knows it
        {"we saw zorbly", " ", "zorbly:zorbly:1:term"},
        {"we saw hello", " ", ""}, // a known lower-case word
        {"we saw Zorbly", ",", "zorbly:Zorbly:1:name"},
        {"we saw Zorbly", ".", "zorbly:Zorbly:1:name"},
        {"we saw Zorbly", "!", "zorbly:Zorbly:1:name"},
        {"we saw Zorbly", "5", ""}, // a digit is not a separator
        {"we saw Zorbl", "y", ""},
        // Sentence starts: the capital says nothing, and a known word is not learned.
        {"Paris", " ", ""},
        {"Hello. Paris", " ", ""},
        {"Hello! Paris", " ", ""},
        {"Hello? Paris", " ", ""},
        {"Hello\nParis", " ", ""},
        {"Hello\n  \tParis", " ", ""},
        {"Zorbly", " ", "zorbly:Zorbly:1:term"},
        // Not sentence starts.
        {"Hello!Paris", " ", "paris:Paris:1:name"},
        {"Hello?Paris", " ", "paris:Paris:1:name"},
        {"met (Paris", ")", "paris:Paris:1:name"},
        {"met \"Paris", "\"", "paris:Paris:1:name"},
        {"Hello, Paris", " ", "paris:Paris:1:name"},
        // Capitals only: never a name.
        {"we saw NASA", " ", ""},
        {"we saw ZORB", " ", "zorb:ZORB:1:term"},
        // Word shapes.
        {"we met Anna's", " ", ""},
        {"we met Al", " ", ""},
        {"we met Abcdefghijklmnopqrstuvwxy", " ", ""},  // 25 letters
        {"we met Abcdefghijklmnopqrstuvwx", " ", "abcdefghijklmnopqrstuvwx:Abcdefghijklmnopqrstuvwx:1:name"},
        {"we met Jean-Luc", " ", "jean-luc:Jean-Luc:1:name"},
        {"mail @Zorbly", " ", ""},
        {"tag #Zorbly", " ", ""},
        {"path /Zorbly", " ", ""},
        {"snake_Zorbly", " ", ""},
        {"key:Zorbly", " ", ""},
        {"dir\\Zorbly", " ", ""},
        {"see example.zorbcom", " ", ""},
        {"we saw Caf\u00e9ine", " ", "caf\u00e9ine:Caf\u00e9ine:1:name"},
    };
    for (const Case& c : cases) {
        auto m = make();
        const QString before = QString::fromUtf8(c.before);
        m->observe("f", before, false);
        m->observe("f", before + QString::fromUtf8(c.typed), false);
        EXPECT_EQ(describe(settle(*m)), QString::fromUtf8(c.learned)) << c.before << "|" << c.typed;
    }
}

TEST_F(MemoryFixture, OnlyOneTypedCharacterInTheSameFieldTeaches)
{
    struct Case {
        const char* first;
        const char* second;
        bool secure;
    } cases[] = {
        {"we met Anna", "we met Anna x ", false}, // pasted
        {"we met Anna x", "we met Anna ", false}, // deleted
        {"xe met Anna", "we met Anna ", false},   // caret moved elsewhere
        {"we met Anna", "we met Anna ", true},    // secure field
    };
    for (const Case& c : cases) {
        auto m = make();
        m->observe("f", QString::fromUtf8(c.first), c.secure);
        m->observe("f", QString::fromUtf8(c.second), c.secure);
        EXPECT_THAT(settle(*m).terms, IsEmpty()) << c.first;
    }

    // Another field's text is its own.
    auto m = make();
    m->observe("a", "we met Anna", false);
    m->observe("b", "we met Anna ", false);
    EXPECT_THAT(settle(*m).terms, IsEmpty());

    // The snapshot window of 2000 units shifts instead of growing: nothing to learn.
    const QString deep = QString(2000, u'x') + " met Anna";
    m->observe("d", deep.right(2000), false);
    m->observe("d", (deep + " ").right(2000), false);
    EXPECT_THAT(settle(*m).terms, IsEmpty());

    // A 41st field forgets every field; 40 are kept.
    auto fields = make();
    for (int i = 0; i < 40; ++i)
        fields->observe(QString::number(i), "we met Anna", false);
    fields->observe("39", "we met Anna ", false);
    EXPECT_EQ(settle(*fields).terms.size(), 1);
    fields->observe("last", "x", false);
    fields->observe("0", "we met Anna ", false);
    EXPECT_EQ(settle(*fields).terms.front().count, 1);
}

TEST_F(MemoryFixture, LearnLocallyOffRemembersAndLearnsNothing)
{
    auto m = make();
    learn = false;
    m->observe("f", "we met Anna", false);
    learn = true;
    m->observe("f", "we met Anna ", false);
    learn = false;
    m->learnAccepted("Mail", "Dear", " Anna, thanks");
    m->learnCorrection("Zorbly");
    EXPECT_EQ(m->hints("Mail", "Dear Anna"), std::nullopt);
    EXPECT_THAT(m->stableTerms(6), IsEmpty());
    learn = true;
    const auto s = settle(*m);
    EXPECT_THAT(s.terms, IsEmpty());
    EXPECT_THAT(s.phrases, IsEmpty());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(MemoryFixture, RecordingKeepsCountsNamesAndTheSpelling)
{
    auto m = make();
    int published = 0;
    QObject::connect(m.get(), &Memory::termCountChanged, [&](int) { ++published; });
    m->learnCorrection("(zorbly),");  // lower case: a term
    m->learnCorrection("Zorbly");     // capitalised: a name, its spelling kept
    m->learnCorrection(" ZORBLY\t");  // a name by its first letter, so its spelling is kept
    m->learnCorrection("ok.");        // too short
    m->learnCorrection("Teh");        // a name even where a sentence would start
    auto s = settle(*m);
    EXPECT_EQ(describe(s), "zorbly:ZORBLY:3:name teh:Teh:1:name");
    EXPECT_EQ(m->termCount(), 2);
    EXPECT_EQ(published, 2);

    // The display follows name recordings only; a term keeps the first spelling.
    m->learnCorrection("Quux");
    m->learnCorrection("quux");
    s = settle(*m);
    ASSERT_EQ(s.terms.size(), 3);
    EXPECT_EQ(describe(s), "zorbly:ZORBLY:3:name quux:Quux:2:name teh:Teh:1:name");
}

TEST_F(MemoryFixture, PruningKeepsTheBestTermsAndExamplesAreCapped)
{
    auto m = make();
    // 600 terms recorded twice, then 201 recorded once: the 801st term prunes to the best 600.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < Memory::prunedTerms; ++i)
            m->learnCorrection(QStringLiteral("keep%1").arg(i));
    for (int i = 0; i < 200; ++i)
        m->learnCorrection(QStringLiteral("drop%1").arg(i));
    EXPECT_EQ(settle(*m).terms.size(), Memory::maxTerms);
    for (int i = 200; i < 201; ++i)
        m->learnCorrection(QStringLiteral("drop%1").arg(i));
    auto s = settle(*m);
    EXPECT_EQ(s.terms.size(), Memory::prunedTerms);
    for (const auto& t : s.terms)
        EXPECT_TRUE(t.key.startsWith("keep")) << t.key.toStdString();
    EXPECT_EQ(m->termCount(), Memory::prunedTerms);

    for (int i = 0; i < 301; ++i)
        m->learnAccepted("App", "before", QStringLiteral("phrase %1").arg(i));
    s = settle(*m);
    ASSERT_EQ(s.phrases.size(), Memory::maxExamples);
    EXPECT_EQ(s.phrases.front().accepted, "phrase 300");
    EXPECT_EQ(s.phrases.back().accepted, "phrase 1");
    EXPECT_EQ(m->exampleCount(), Memory::maxExamples);
}

TEST_F(MemoryFixture, AcceptedCompletionsKeepTheirEnds)
{
    auto m = make();
    m->learnAccepted("Mail", "x", "\nk\n");      // one character between line breaks
    m->learnAccepted("Mail", "x", "");
    m->learnAccepted("Mail", QString(100, u'b') + "END", "\n" + QString(200, u'a') + "\n");
    m->learnAccepted("Notes", "e\u0301e\u0301", "\U0001F44D\U0001F3FDx"); // two characters, four+ units
    const auto s = settle(*m);
    ASSERT_EQ(s.phrases.size(), 2);
    EXPECT_EQ(s.phrases[1].before, QString(67, u'b') + "END");
    EXPECT_EQ(s.phrases[1].accepted, QString(90, u'a'));
    EXPECT_EQ(s.phrases[1].app, "Mail");
    EXPECT_EQ(s.phrases[0].index, 1);
    EXPECT_EQ(s.phrases[0].id(), "1|e\u0301e\u0301|\U0001F44D\U0001F3FDx");
}

TEST_F(MemoryFixture, FileLoadsStrictlyAndSavesDebouncedAndPrivately)
{
    struct Case {
        const char* content;
        int terms;
    } cases[] = {
        {R"({"terms":{"anna":{"n":2,"last":20000,"name":true,"display":"Anna"},"zorb":{"n":1,"last":20000,"name":false}},
             "examples":[{"app":"Mail","before":"Dear","accepted":" Anna","day":20000}],"version":1})", 2},
        {R"({"terms":{},"examples":[],"version":7})", 0},
        {R"({"terms":{},"examples":[]})", 0},                                          // no version
        {R"({"terms":{"anna":{"n":2,"last":20000}},"examples":[],"version":1})", 0},    // no name
        {R"({"terms":{"anna":{"n":2.5,"last":20000,"name":true}},"examples":[],"version":1})", 0},
        {R"({"terms":{},"examples":[{"app":"Mail","before":"Dear","day":1}],"version":1})", 0},
        {"{", 0},
    };
    for (const Case& c : cases) {
        writeFile(c.content);
        auto m = make();
        EXPECT_EQ(m->termCount(), c.terms) << c.content;
        EXPECT_EQ(int(settle(*m).terms.size()), c.terms);
    }

    // A bad file stays until the next change replaces it.
    auto m = make();
    EXPECT_EQ(file(), QJsonObject());
    clock.advance(60000);
    EXPECT_EQ(file(), QJsonObject());
    m->learnCorrection("Zorbly");
    clock.advance(3000);
    m->learnAccepted("Mail", "Dear", " Anna");
    settle(*m);
    clock.advance(Memory::saveDelayMs - 1);
    settle(*m);
    EXPECT_FALSE(file().contains("terms"));
    clock.advance(1);
    settle(*m);
    const QJsonObject saved = file();
    EXPECT_EQ(saved.value("version").toInt(), 1);
    EXPECT_EQ(saved.value("terms").toObject().value("zorbly").toObject().value("display").toString(), "Zorbly");
    EXPECT_EQ(saved.value("examples").toArray().size(), 1);
    EXPECT_EQ(test::posixMode(url), 0600);
    EXPECT_EQ(test::posixMode(QFileInfo(url).absolutePath()), 0700);
    EXPECT_EQ(clock.pendingCount(), 0);

    // It reads back.
    auto again = make();
    EXPECT_EQ(again->termCount(), 1);
    EXPECT_EQ(again->exampleCount(), 1);
}

TEST_F(MemoryFixture, AFileItCannotReadIsNeverReplacedWithoutACopy)
{
    const QByteArray good = R"({"terms":{"anna":{"n":2,"last":20000,"name":true,"display":"Anna"}},"examples":[],"version":1})";
    const struct {
        const char* name;
        QByteArray content;
        bool opens;
        int termsAfter;   // terms in the file after one more is learned
        bool copied;      // the old contents kept beside it
    } cases[] = {
        {"good file (control)", good, true, 2, false},
        {"cut short", good.left(50), true, 1, true},
        // A term as a newer version may write it: the display spelling with its own fields.
        {"an entry of an unknown form",
         R"({"terms":{"anna":{"n":2,"last":20000,"name":true},"zorb":{"n":1,"last":20000,"name":false,"display":{"text":"Zorb","lang":"de"}}},"examples":[],"version":2})",
         true, 1, true},
        {"cannot be opened", good, false, 1, false},
    };
    for (const auto& c : cases) {
        QFile::remove(url + QStringLiteral(".unreadable"));
        writeFile(c.content);
        std::unique_ptr<Memory> m;
        if (c.opens) {
            m = make();
        } else {
            test::setMode(url, 0);
            test::FileModesBind modes;
            m = make();
        }
        m->learnCorrection("Zorbly");
        saveNow(*m);
        m->flush();
        m.reset();
        test::setMode(url, 0600);
        if (c.opens) {
            EXPECT_EQ(file().value("terms").toObject().size(), c.termsAfter) << c.name;
        } else {
            EXPECT_EQ(test::readFile(url), c.content) << c.name << ": left as it is, nothing written over it";
        }
        EXPECT_EQ(QFileInfo::exists(url + QStringLiteral(".unreadable")), c.copied) << c.name;
        if (c.copied) {
            EXPECT_EQ(test::readFile(url + QStringLiteral(".unreadable")), c.content) << c.name;
        }
    }
}

TEST_F(MemoryFixture, AMemoryFileLinkedIntoDotfilesStaysALink)
{
    const QString target = dir.file("dotfiles/memory.json");
    test::writeFile(target, R"({"terms":{},"examples":[],"version":1})");
    QDir().mkpath(QFileInfo(url).absolutePath());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(url).constData()), 0);
    auto m = make();
    m->learnCorrection("Zorbly");
    settle(*m);
    m->flush();
    EXPECT_TRUE(QFileInfo(url).isSymLink());
    EXPECT_TRUE(test::readJsonObject(target).value("terms").toObject().contains("zorbly"));

    // Forgetting removes what the link points at, not the link.
    m->forgetEverything();
    settle(*m);
    EXPECT_TRUE(QFileInfo(url).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(target));
    m->flush();
    EXPECT_TRUE(QFileInfo(url).isSymLink());
    EXPECT_EQ(test::readJsonObject(target).value("terms").toObject(), QJsonObject());
}

TEST_F(MemoryFixture, FlushWritesAtOncePrivatelyAndCancelsThePendingSave)
{
    writeFile("{}");
    QFile::setPermissions(url, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    auto m = make();
    m->flush();
    EXPECT_EQ(file().value("terms").toObject(), QJsonObject()); // an empty memory is written too
    EXPECT_EQ(test::posixMode(url), 0600);

    m->learnCorrection("Zorbly");
    settle(*m);
    m->flush();
    EXPECT_TRUE(file().value("terms").toObject().contains("zorbly"));
    QFile::remove(url);
    clock.advance(Memory::saveDelayMs);
    settle(*m);
    EXPECT_FALSE(QFile::exists(url)); // the debounced save was cancelled
}

TEST_F(MemoryFixture, ForgetEverythingEmptiesTheMemoryAndItsFile)
{
    auto m = make();
    m->learnCorrection("Zorbly");
    m->learnAccepted("Mail", "Dear", " Anna");
    m->observe("f", "we met Anna", false);
    m->flush();
    m->learnCorrection("Quux"); // leaves a save pending
    settle(*m);
    ASSERT_TRUE(QFile::exists(url));

    m->forgetEverything();
    m->observe("f", "we met Anna ", false); // the field's text was forgotten
    const auto s = settle(*m);
    EXPECT_THAT(s.terms, IsEmpty());
    EXPECT_THAT(s.phrases, IsEmpty());
    EXPECT_EQ(m->termCount(), 0);
    EXPECT_EQ(m->exampleCount(), 0);
    EXPECT_FALSE(QFile::exists(url));

    clock.advance(Memory::saveDelayMs);
    settle(*m);
    EXPECT_EQ(file().value("terms").toObject(), QJsonObject());
    EXPECT_EQ(file().value("examples").toArray(), QJsonArray());
}

TEST_F(MemoryFixture, HintsListStableTermsAndSimilarExamples)
{
    writeProfile({{"anna", 1, 0, true, "Anna"},
                  {"zorb", 3, 0, false, nullptr},
                  {"once", 1, 0, false, "once"},
                  {"old", 4, 90, false, "Old"}},
                 {{"Mail", "Thanks for the lovely dinner", " last night!", 400},
                  {"Mail", "Totally unrelated words", " nope", 0},
                  {"Notes", "see you at the lovely dinner", " tomorrow", 0}});
    auto m = make();
    const auto hints = m->hints("Mail", "It was a lovely dinner");
    ASSERT_TRUE(hints);
    // Scores: zorb 3, anna 1.5, old 4/4 = 1. The dinner examples share the tail "lovely dinner".
    EXPECT_EQ(*hints,
              "Names and terms this writer uses often: zorb, Anna, Old\n"
              "How this writer finished similar text before:\n"
              "\u27E6\u2026Thanks for the lovely dinner \u27F6 last night!\u27E7\n"
              "\u27E6\u2026see you at the lovely dinner \u27F6 tomorrow\u27E7");
    EXPECT_THAT(m->stableTerms(6), ElementsAre("Anna", "Old", "zorb"));
    EXPECT_THAT(m->stableTerms(1), ElementsAre("zorb"));
    EXPECT_EQ(settle(*m).terms.size(), 4); // "once" is listed, never hinted

    // Only the terms block, without a trailing line break, when no example scores 0.3.
    EXPECT_EQ(*m->hints("Mail", "!!! ???"), "Names and terms this writer uses often: zorb, Anna, Old");
}

TEST_F(MemoryFixture, ExampleScoring)
{
    const QString block = "How this writer finished similar text before:\n";
    struct Case {
        std::initializer_list<E> examples;
        const char* app;
        const char* before;
        const char* expected; // the accepted texts chosen, joined by "|", or "" for no hints
    } cases[] = {
        // Same application, today, nothing shared: 0.25.
        {{{"Mail", "Completely different", "x1", 0}}, "Mail", "lovely dinner", ""},
        // Tail match, however old.
        {{{"Notes", "After the Lovely Dinner", "x1", 5000}}, "Mail", "what a lovely dinner", "x1"},
        // A future date counts as today, so the two score alike and keep their order.
        {{{"Mail", "some words", "x1", 0}, {"Mail", "some words", "x2", -30}}, "Mail", "words only", "x1|x2"},
        // Equal scores: the older one first; at most two.
        {{{"A", "alpha beta gamma", "x1", 0}, {"A", "alpha beta gamma", "x2", 0}, {"A", "alpha beta gamma", "x3", 0}},
         "B", "delta alpha", "x1|x2"},
        // A higher score wins over age.
        {{{"A", "alpha beta gamma", "x1", 0}, {"A", "alpha beta", "x2", 0}}, "B", "beta alpha", "x2|x1"},
        // No letters: no tokens and no tail, and 0.25 is not enough.
        {{{"Mail", "123 456", "x1", 0}}, "Mail", "123 456", ""},
        {{}, "Mail", "anything", ""},
    };
    for (const Case& c : cases) {
        writeProfile({}, c.examples);
        auto m = make();
        const auto hints = m->hints(c.app, QString::fromUtf8(c.before));
        QStringList chosen;
        if (hints) {
            ASSERT_TRUE(hints->startsWith(block)) << hints->toStdString();
            for (const QString& line : hints->mid(block.size()).split(u'\n'))
                chosen.append(line.section(QStringLiteral("\u27F6"), 1).chopped(1));
        }
        EXPECT_EQ(chosen.join(u'|'), QString::fromUtf8(c.expected)) << c.before;
    }
}

TEST_F(MemoryFixture, MoreThanEighteenStableTermsAreCutByScore)
{
    auto m = make();
    for (int i = 0; i < 20; ++i)
        for (int k = 0; k <= i + 1; ++k) // term i is recorded i + 2 times
            m->learnCorrection(QStringLiteral("Term") + QChar(u'a' + i));
    settle(*m);
    const QString hints = m->hints("App", "").value_or(QString());
    QStringList expected;
    for (int i = 19; i >= 2; --i)
        expected.append(QStringLiteral("Term") + QChar(u'a' + i));
    EXPECT_EQ(hints, "Names and terms this writer uses often: " + expected.join(", "));
    EXPECT_THAT(m->stableTerms(6), ElementsAre("Termo", "Termp", "Termq", "Termr", "Terms", "Termt"));
}

TEST_F(MemoryFixture, RemovingTermsAndPhrases)
{
    writeProfile({{"anna", 2, 0, true, "Anna"}, {"zorb", 1, 0, false, nullptr}},
                 {{"Mail", "one", " first", 2}, {"Mail", "two", " second", 1}, {"Notes", "three", " third", 0}});
    auto m = make();
    auto s = settle(*m);
    ASSERT_EQ(s.phrases.size(), 3);
    EXPECT_EQ(s.phrases[0].accepted, " third");
    EXPECT_EQ(s.phrases[0].index, 2);
    EXPECT_EQ(describe(s), "anna:Anna:2:name zorb:zorb:1:term");

    // Out of range, or a phrase that is no longer where it was shown: nothing changes, nothing is saved.
    Memory::LearnedPhrase stale = s.phrases[1];
    for (int index : {-1, 3}) {
        Memory::LearnedPhrase p = s.phrases[0];
        p.index = index;
        m->removePhrase(p);
    }
    stale.index = 0;
    m->removePhrase(stale);
    EXPECT_EQ(settle(*m).phrases.size(), 3);
    EXPECT_EQ(clock.pendingCount(), 0);

    m->removePhrase(s.phrases[0]); // the newest
    m->removeTerm("zorb");
    m->removeTerm("nobody");
    s = settle(*m);
    EXPECT_EQ(s.phrases.size(), 2);
    EXPECT_EQ(s.phrases[0].accepted, " second");
    EXPECT_EQ(describe(s), "anna:Anna:2:name");
    EXPECT_EQ(m->termCount(), 1);
    EXPECT_EQ(m->exampleCount(), 2);

    m->removePhrase(s.phrases[1]); // " first", still at index 0
    // Shown before that removal at index 1, " second" now stands at index 0: left alone.
    m->removePhrase(Memory::LearnedPhrase{1, "Mail", "two", " second"});
    s = settle(*m);
    EXPECT_EQ(s.phrases.size(), 1);
    EXPECT_EQ(s.phrases[0].accepted, " second");
    saveNow(*m);
    EXPECT_EQ(file().value("examples").toArray().size(), 1);
    EXPECT_EQ(file().value("terms").toObject().keys(), QStringList{"anna"});
}

} // namespace

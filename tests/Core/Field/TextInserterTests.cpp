// Typing with synthetic key events: how text is cut into events, and what reaches the field.
#include "AXTextSourceFixture.h"
#include "Core/Field/KeyTap.h"
#include "Core/Field/TextInserter.h"

using namespace moxly;

namespace {

QString letters(int n) { return QString(n, QLatin1Char('a')); }

const QString kThumbsUp = QStringLiteral("\U0001F44D\U0001F3FD"); // one character, four units

// The posted events as (key code, string) presses, checking that each is a marked down then up
// with no flags.
std::vector<std::pair<uint16_t, QString>> presses(const QList<InputEvent>& events)
{
    std::vector<std::pair<uint16_t, QString>> out;
    EXPECT_EQ(events.size() % 2, 0);
    for (qsizetype i = 0; i + 1 < events.size(); i += 2) {
        const InputEvent& down = events[i];
        const InputEvent& up = events[i + 1];
        EXPECT_EQ(down.type, EventType::KeyDown) << i;
        EXPECT_EQ(up.type, EventType::KeyUp) << i;
        EXPECT_EQ(up.keyCode, down.keyCode) << i;
        EXPECT_EQ(up.unicode, down.unicode) << i;
        for (const InputEvent* e : {&down, &up}) {
            EXPECT_EQ(e->flags, 0u) << i;
            EXPECT_EQ(e->sourceUserData, int64_t(syntheticEventMarker)) << i;
        }
        out.emplace_back(down.keyCode, down.unicode);
    }
    return out;
}

std::vector<std::pair<uint16_t, QString>> typed(const QStringList& chunks)
{
    std::vector<std::pair<uint16_t, QString>> out;
    for (const QString& chunk : chunks)
        out.emplace_back(TextInserter::textKeyCode, chunk);
    return out;
}

} // namespace

TEST(TextInserter, CutsTextIntoChunksOfWholeCharacters)
{
    const QString pair = QStringLiteral("\U0001F600");
    // A base letter with twenty combining marks: one character of 21 units.
    const QString longCharacter = QLatin1Char('e') + QString(20, QChar(0x0301));
    const struct {
        const char* name;
        QString text;
        QStringList chunks;
    } cases[] = {
        {"empty", QString(), {}},
        {"18 letters", letters(18), {letters(18)}},
        {"19 letters", letters(19), {letters(18), letters(1)}},
        {"17 letters and a pair", letters(17) + pair, {letters(17), pair}},
        {"16 letters and a pair", letters(16) + pair, {letters(16) + pair}},
        {"a character over 18 units", QStringLiteral("ab") + longCharacter + QStringLiteral("c"),
         {QStringLiteral("ab"), longCharacter, QStringLiteral("c")}},
        {"line breaks and tabs", QStringLiteral("a\tb\r\nc\n"), {QStringLiteral("a\tb\r\nc\n")}},
        {"a line break pair at the edge", letters(17) + QStringLiteral("\r\n"), {letters(17), QStringLiteral("\r\n")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimDesktop sim;
        TextInserter::type(sim.events(), c.text);
        EXPECT_EQ(presses(sim.postedEvents()), typed(c.chunks));
    }
}

TEST(TextInserter, LeavesOutEventsThatCannotBePosted)
{
    SimDesktop sim;
    sim.setTrusted(false); // the desktop refuses every post
    TextInserter::type(sim.events(), letters(40));
    EXPECT_TRUE(sim.postedEvents().isEmpty());
    sim.setTrusted(true);
    TextInserter::type(sim.events(), letters(2));
    EXPECT_EQ(presses(sim.postedEvents()), typed({letters(2)}));
}

namespace moxly::test {

using AXTextSourceTyping = AXTextSourceTest;

TEST_F(AXTextSourceTyping, ReplaceDeletesFirstThenTypes)
{
    source->replace(3, QStringLiteral("x"), TextContext());
    std::vector<std::pair<uint16_t, QString>> expected(3, {TextInserter::deleteKeyCode, QString()});
    expected.emplace_back(TextInserter::textKeyCode, QStringLiteral("x"));
    EXPECT_EQ(presses(sim.postedEvents()), expected);

    sim.clearEventLog();
    source->replace(0, QString(), TextContext());
    EXPECT_TRUE(sim.postedEvents().isEmpty());
}

TEST_F(AXTextSourceTyping, EditsTheFocusedFieldPastAConsumingTap)
{
    KeyTap tap(sim.events());
    int seen = 0;
    tap.onKeyDown = [&](uint16_t, uint64_t, const QString&) {
        ++seen;
        return KeyTap::Decision::consume;
    };
    ASSERT_TRUE(tap.start());

    type(field, QStringLiteral("Thanks for the"), 14);
    source->insert(QStringLiteral(" notes, see you\ttomorrow ") + kThumbsUp, TextContext());
    EXPECT_EQ(field.text(), QStringLiteral("Thanks for the notes, see you\ttomorrow ") + kThumbsUp);

    // The emoji goes with one Delete.
    source->replace(1, QStringLiteral("!"), TextContext());
    EXPECT_EQ(field.text(), QStringLiteral("Thanks for the notes, see you\ttomorrow !"));

    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(sim.swallowedEvents().isEmpty());
}

} // namespace moxly::test

// The program in the editors of the toolkits a person types in on Linux, with a window manager and
// without one: it reads the text and the caret after an emoji, draws the ghost text where the
// field then draws the accepted word and in the field's own font and size, and in the browser it
// knows the page's domain, and the status menu's "Disable on <domain>" (clicked as a panel clicks
// it) switches it off on that site while it goes on elsewhere. In a Qt plain-text editor, whose
// later paragraphs are reported on the first one's line, the ghost sits where the editor draws
// its caret.
#include "ProgramFixtures.h"
#include "Platform/Linux/WindowListX11.h"
#include "Platform/Linux/X11Display.h"
#include "StatusTrayFixtures.h"
#include "Platform/UserDefaults.h"
#include "Support/TextUtil.h"
#include "TestSupport/Files.h"
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <utility>
#include <gtest/gtest.h>

using namespace moxly;
using moxly::test::DesktopSession;

namespace {

constexpr uint16_t kTab = 48;
constexpr uint16_t kHome = 115;

struct Place {
    const char* target;
    bool windowManager; // openbox runs, or no window manager at all
};

void PrintTo(const Place& place, std::ostream* out)
{
    *out << place.target << (place.windowManager ? " with openbox" : " without a window manager");
}

std::string nameOf(const ::testing::TestParamInfo<Place>& info)
{
    std::string name = info.param.target;
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name + (info.param.windowManager ? "WithOpenbox" : "WithoutWindowManager");
}

// The program's snapshot lines in its log, oldest first.
QStringList snapshotsIn(const QString& log)
{
    QStringList lines;
    for (const QString& line : log.split(u'\n'))
        if (line.contains(QLatin1String(" snap ")) && line.contains(QLatin1String(" loc=")))
            lines.append(line);
    return lines;
}

// A number the snapshot line gives after `key` (as in "loc=27" or "caret=12,640 h17").
std::optional<double> numberAfter(const QString& line, const QString& key)
{
    const auto match = QRegularExpression(QRegularExpression::escape(key) + QStringLiteral("(-?[0-9.]+)")).match(line);
    return match.hasMatch() ? std::optional<double>(match.captured(1).toDouble()) : std::nullopt;
}

// The program in one of the session's typing targets, its ghost measured on the screen.
class GhostOnScreenTest : public test::ProgramTest {
protected:
    void start(const std::string& target)
    {
        useTarget(target);
        if (IsSkipped())
            return;
        // The ghost alone, without the key hint beside it.
        setDefaults({{QStringLiteral("showKeyHint"), false}});
    }

    // The ink of the screen inside the rectangle (grown by `margin`), as a box on the screen.
    static QRect inkOnScreen(const QRectF& rect, int margin)
    {
        const QRect area = rect.toAlignedRect().adjusted(-margin, -margin, margin, margin);
        const QRect box = test::inkBox(test::screenPicture().copy(area));
        return box.isEmpty() ? QRect() : box.translated(area.topLeft());
    }

    // The ink of the first word of the ghost shown at `caret`, on the screen, once painted (the
    // same in two pictures in a row); empty when none is.
    QRect ghostWordInk(const QRectF& caret)
    {
        WindowListX11 windows(X11Display::open());
        QRect ink, before;
        DesktopSession::waitUntil([&] {
            const auto ghost = ghostAt(caret);
            const auto picture = ghost ? windows.captureWindow(uint32_t(ghost->first), ghost->second.size()) : std::nullopt;
            const QRect box = picture ? test::firstWordBox(*picture) : QRect();
            ink = box.isEmpty() ? QRect() : box.translated(ghost->second.topLeft());
            return std::exchange(before, ink) == ink && ink.width() > 10;
        });
        return ink;
    }

    // The ink the field shows in `word` once no overlay of the program covers it and the field
    // has drawn it (the same in two pictures in a row).
    QRect fieldInk(const QRectF& word)
    {
        QRect ink, before;
        DesktopSession::waitUntil([&] {
            const auto overlays = test::overlaysOf(*x_, program_.processId());
            if (std::any_of(overlays.begin(), overlays.end(), [&](const auto& o) { return o.second.intersects(word.toAlignedRect()); }))
                return false;
            ink = inkOnScreen(word, 3);
            return std::exchange(before, ink) == ink && ink.width() > 10;
        });
        return ink;
    }

    // Sends the caret to the line's start and waits until the field has it before `offset`, out
    // of the way of the word that ends there (its bar beside the word would count as ink).
    void caretHome(const AXElement& field, qint64 offset)
    {
        session().holdKey(kHome, 60);
        ASSERT_TRUE(DesktopSession::waitUntil([&] {
            const auto range = field.attribute(QStringLiteral("AXSelectedTextRange")).value.toRange();
            return range && range->location < offset;
        })) << "the caret stayed at the word";
    }

    // What the program made of its snapshots and showed (for a failure's message).
    std::string suggestions() const
    {
        std::string lines;
        for (const QString& line : log().split(u'\n'))
            if (line.contains(QLatin1String(" gen ")) || line.contains(QLatin1String(" show ")) || line.contains(QLatin1String(" accept ")))
                lines += "\n" + line.toStdString();
        return lines;
    }

    // Where the program's windows are on the screen (for a failure's message).
    std::string overlaysShown()
    {
        std::string text = "; the program's windows:";
        for (const auto& [window, rect] : test::overlaysOf(*x_, program_.processId()))
            text += " " + std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x" + std::to_string(rect.height());
        return text + "\n";
    }

    static std::string describe(const QRect& ghost, const QRect& field)
    {
        const auto text = [](const QRect& r) {
            return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
        };
        return "ghost's letters " + text(ghost) + ", the field's " + text(field);
    }
};

class ProgramInEveryToolkitTest : public GhostOnScreenTest, public ::testing::WithParamInterface<Place> {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        start(GetParam().target);
        if (IsSkipped())
            return;
        if (!GetParam().windowManager) {
            ASSERT_TRUE(session().stopWindowManager());
        }
    }

    bool isBrowser() const { return std::string(GetParam().target) == "firefox"; }
};

} // namespace

TEST_P(ProgramInEveryToolkitTest, ReadsAroundAnEmojiAndDrawsTheGhostWhereAndHowTheFieldDrawsText)
{
    // In the browser, a tray host as a desktop panel is one, for the program's status menu.
    std::unique_ptr<test::StatusTrayHost> tray;
    if (isBrowser()) {
        tray = std::make_unique<test::StatusTrayHost>();
        ASSERT_TRUE(tray->ok());
    }
    startProgram();
    const AXElement editor = target_->openEditor();
    ASSERT_TRUE(editor) << "no focused, empty editor in " << target_->name().toStdString();

    // "Great job on the launch 🎉 " is followed by "everyone." The emoji is two UTF-16 units
    // (and Firefox pads it with a zero-width no-break space on the bus that its page does not hold).
    const QString typed = QStringLiteral("Great job on the launch \U0001F389 ");
    const QString next = QStringLiteral("everyone.");
    session().typeLikeAPerson(typed);
    ASSERT_TRUE(ghostAfter(editor, typed)) << test::textOf(editor).toStdString() << output();

    // What the program read: the text before the caret with the emoji in it, the caret after it.
    const QRectF caret = caretAt(editor, typed.size());
    QString snapshot;
    ASSERT_TRUE(DesktopSession::waitUntil([&] {
        for (const QString& line : snapshotsIn(log()))
            if (numberAfter(line, QStringLiteral(" loc=")) == typed.size())
                snapshot = line;
        return !snapshot.isEmpty();
    })) << output();
    EXPECT_TRUE(snapshot.endsWith(TextUtil::suffix(typed, 10) + u'"')) << snapshot.toStdString();
    EXPECT_NEAR(numberAfter(snapshot, QStringLiteral(" caret=")).value_or(-100), caret.x(), 2) << snapshot.toStdString();
    EXPECT_NEAR(numberAfter(snapshot, QStringLiteral(" h")).value_or(-100), caret.height(), 2) << snapshot.toStdString();

    // The ghost's first word, once painted, starts at the caret.
    ASSERT_TRUE(ghostAt(caret));
    const QRect ghostInk = ghostWordInk(caret);
    ASSERT_FALSE(ghostInk.isEmpty()) << "the ghost shows no words";
    EXPECT_NEAR(ghostInk.left(), caret.x(), 2) << "caret at " << caret.x();

    // Accepted, the word is drawn by the field itself where the ghost was: the same pixels, in
    // the same font and size (another family draws the word wider or narrower).
    session().holdKey(kTab, 90);
    const QString accepted = typed + next;
    ASSERT_EQ(textBecomes(editor, accepted), accepted) << output();
    const auto word = boundsOf(editor, typed.size(), next.size());
    ASSERT_TRUE(word);
    ASSERT_NO_FATAL_FAILURE(caretHome(editor, typed.size()));
    const QRect drawn = fieldInk(*word);
    ASSERT_FALSE(drawn.isEmpty()) << "the field shows no word at " << word->x() << "," << word->y();
    SCOPED_TRACE(describe(ghostInk, drawn) + "; " + snapshot.toStdString() + "; " + suggestions());
    EXPECT_NEAR(ghostInk.left(), drawn.left(), 2);
    EXPECT_NEAR(ghostInk.top(), drawn.top(), 2);
    EXPECT_NEAR(ghostInk.bottom(), drawn.bottom(), 2);
    EXPECT_NEAR(ghostInk.width(), drawn.width(), 2 + 0.04 * drawn.width());

    if (!isBrowser())
        return;

    // The page's host reaches the snapshot, and the status menu offers to switch the program
    // off there. (A busy browser may miss the read of its page: the program reads again on a key.)
    const QString domain = QStringLiteral("127.0.0.1");
    EXPECT_TRUE(readAgainUntil([&] {
        return snapshotsIn(log()).value(snapshotsIn(log()).size() - 1).contains(QStringLiteral(" domain=") + domain + u' ');
    })) << snapshot.toStdString();
    const QString item = tray->waitForItem();
    ASSERT_FALSE(item.isEmpty()) << "the program put no item in the tray";
    ASSERT_TRUE(tray->click(item, QStringLiteral("Disable on ") + domain)) << tray->menuLabels(item).join(u'|').toStdString();

    // On a new visit of the page the field is read, and nothing is shown.
    const AXElement page = target_->openEditor();
    ASSERT_TRUE(page);
    test::MapWatch watch(program_.processId());
    session().typeLikeAPerson(QStringLiteral("Remember to buy "));
    ASSERT_TRUE(readAgainUntil([&] {
        const QString log = this->log();
        const qsizetype read = log.lastIndexOf(QStringLiteral(" domain=") + domain + QStringLiteral(" tail=\"Remember to buy \""));
        return read >= 0 && log.indexOf(QStringLiteral("skip baseAllowed=false"), read) > read;
    })) << output();
    EXPECT_EQ(watch.mapped(), 0);

    // Elsewhere it completes as before.
    const AXElement elsewhere = test::targetNamed("fieldapp").openEditor();
    ASSERT_TRUE(elsewhere);
    session().typeLikeAPerson(QStringLiteral("Remember to buy "));
    EXPECT_TRUE(ghostAfter(elsewhere, QStringLiteral("Remember to buy "))) << output();

    // The menu's choice is kept with the settings.
    ASSERT_EQ(endProgram(), 0) << output();
    EXPECT_TRUE(QString::fromUtf8(test::readFile(home_.file(QStringLiteral(".config/Moxly/") + UserDefaults::applicationDomain + QStringLiteral(".json"))))
                    .contains(domain));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, ProgramInEveryToolkitTest,
                         ::testing::Values(Place{"fieldapp", true}, Place{"fieldapp", false}, Place{"mousepad", true},
                                           Place{"mousepad", false}, Place{"gnome-text-editor", true},
                                           Place{"gnome-text-editor", false}, Place{"firefox", true}, Place{"firefox", false}),
                         nameOf);

namespace {

// A field of Qt's whose caret box its accessibility bridge reports away from the line it draws.
struct QtField {
    const char* name;           // in the field application
    const char* accessibleName;
    const char* before;         // typed before the sentence
};

void PrintTo(const QtField& field, std::ostream* out) { *out << field.name << " after \"" << field.before << '"'; }

class ProgramInQtFieldsTest : public GhostOnScreenTest, public ::testing::WithParamInterface<QtField> {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        start("fieldapp");
    }

    // Where the field application draws the field's caret.
    QRect drawnCaret()
    {
        const QString name = QString::fromUtf8(GetParam().name);
        if (!session().command(QStringLiteral("caret ") + name))
            return {};
        const QStringList parts = session().lastText(QStringLiteral("caret")).split(u',');
        return parts.size() == 4 ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()) : QRect();
    }
};

} // namespace

// A plain-text editor's later paragraphs are reported on the first one's line. The ghost sits
// where the field draws its caret all the same, and the accepted word is drawn where its letters
// were. (Qt's single-line fields are reported at their top too, but name no font, so the ghost
// has nothing to look for: not among them.)
TEST_P(ProgramInQtFieldsTest, GhostSitsOnTheLineTheFieldDraws)
{
    startProgram();
    const QString name = QString::fromUtf8(GetParam().name);
    ASSERT_TRUE(session().activate(session().appPid()));
    ASSERT_TRUE(session().command(QStringLiteral("set ") + name + QStringLiteral(" \"\"")));
    const AXElement field = session().focus(name, QString::fromUtf8(GetParam().accessibleName));
    ASSERT_TRUE(field);
    const QString typed = QString::fromUtf8(GetParam().before) + QStringLiteral("Great job on the launch \U0001F389 ");
    session().typeLikeAPerson(typed);
    ASSERT_EQ(textBecomes(field, typed), typed) << output();

    const QRect caret = drawnCaret();
    ASSERT_FALSE(caret.isEmpty());
    const QRect ghostInk = ghostWordInk(caret);
    ASSERT_FALSE(ghostInk.isEmpty()) << "no ghost at the field's caret " << caret.x() << "," << caret.y() << overlaysShown() << output();
    EXPECT_NEAR(ghostInk.left(), caret.x(), 2);

    session().holdKey(kTab, 90);
    ASSERT_EQ(textBecomes(field, typed + QStringLiteral("everyone.")), typed + QStringLiteral("everyone.")) << output();
    ASSERT_NO_FATAL_FAILURE(caretHome(field, typed.size()));
    const QRect drawn = fieldInk(QRectF(caret.x(), caret.y(), ghostInk.width(), caret.height()));
    ASSERT_FALSE(drawn.isEmpty());
    SCOPED_TRACE(describe(ghostInk, drawn) + "; " + snapshotsIn(log()).value(snapshotsIn(log()).size() - 1).toStdString());
    EXPECT_NEAR(ghostInk.top(), drawn.top(), 2);
    EXPECT_NEAR(ghostInk.bottom(), drawn.bottom(), 2);
}

INSTANTIATE_TEST_SUITE_P(Qt, ProgramInQtFieldsTest,
                         ::testing::Values(QtField{"editor", "Editor", "Dear Ann,\nthanks for the notes.\n\n"}),
                         [](const ::testing::TestParamInfo<QtField>&) { return std::string("PlainTextEditorsThirdParagraph"); });

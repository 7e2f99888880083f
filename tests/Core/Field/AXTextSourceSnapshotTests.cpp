// Snapshots of the focused field: which fields are read, the text windows and their fallbacks, the
// caret methods, line geometry, style, the web domain and the per-field caches.
#include "AXTextSourceFixture.h"
#include <QFontDatabase>
#include <limits>

using namespace moxly;
using namespace moxly::test;

namespace {

const QString kStringForRange = QStringLiteral("AXStringForRange");
const QString kBounds = QStringLiteral("AXBoundsForRange");

QString repeat(char c, int n)
{
    return QString(n, QLatin1Char(c));
}

// A browser in front with a page at `url` whose text area holds `text`, the caret at its end and
// the keyboard focus in it.
struct WebPage {
    SimElement& page;
    SimElement& input;
};
WebPage openPage(SimDesktop& sim, const QString& browser, const QString& bundleID, const QString& url,
                 const QString& text)
{
    SimApp& app = sim.addApp(browser, bundleID);
    SimElement& page = app.addWindow(QStringLiteral("Page")).addChild(QStringLiteral("AXWebArea"));
    page.set(QStringLiteral("AXURL"), url);
    SimElement& input = page.addTextArea(text, QRectF(10, 10, 300, 100));
    input.select(text.size());
    sim.focus(input);
    return {page, input};
}

} // namespace

TEST_F(AXTextSourceTest, ASnapshotDescribesTheField)
{
    const QString family = QFontDatabase::families().value(0);
    ASSERT_FALSE(family.isEmpty());
    type(field, QStringLiteral("hello\nworld"), 8);
    field.clearStyle().setFont(family, 16).setColor(QColor(10, 20, 30));
    start();

    const auto ctx = source->snapshot();
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->fieldKey, TextContext::axFieldKey(app.pid(), field.ax()));
    EXPECT_EQ(ctx->pid, app.pid());
    EXPECT_EQ(ctx->bundleID, QStringLiteral("com.apple.Notes"));
    EXPECT_EQ(ctx->appName, "Notes");
    EXPECT_EQ(ctx->textBefore, "hello\nwo");
    EXPECT_EQ(ctx->textAfter, "rld");
    EXPECT_EQ(ctx->caretLocation, 8);
    EXPECT_FALSE(ctx->hasSelection);
    // Method 0: right edge of the character before the caret (line 1, column 1), flipped on the
    // 1440 × 900 screen.
    const QRectF c = field.characterRect(7);
    EXPECT_EQ(ctx->caretRect, QRectF(c.right(), 900 - c.bottom(), 1, c.height()));
    EXPECT_EQ(ctx->lineStartX, 124.0); // the first character of the caret's line
    EXPECT_EQ(ctx->lineHeight, std::nullopt);
    EXPECT_EQ(ctx->fieldFrame, QRectF(120, 900 - 440, 600, 300));
    EXPECT_FALSE(ctx->isSingleLine);
    ASSERT_TRUE(ctx->font);
    EXPECT_EQ(ctx->font->family(), family);
    EXPECT_EQ(ctx->font->pointSizeF(), 12.0); // 16 of the application's points
    EXPECT_EQ(ctx->textColor, QColor(10, 20, 30));
    EXPECT_EQ(ctx->windowTitle, QStringLiteral("Groceries"));
    EXPECT_EQ(ctx->domain, std::nullopt);
    EXPECT_EQ(ctx->element, field.ax());

    // An unknown font name gives the system font at that size; no screen gives no rectangles.
    field.clearStyle().setFont(QStringLiteral("No Such Font Family"), 20);
    sim.setScreens({});
    clock.advance(AXTextSource::styleInfoLifetimeMs);
    const auto later = source->snapshot();
    ASSERT_TRUE(later && later->font);
    EXPECT_EQ(later->font->family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(later->font->pointSizeF(), 15.0);
    EXPECT_EQ(later->caretRect, std::nullopt);
    EXPECT_EQ(later->fieldFrame, std::nullopt);
}

TEST_F(AXTextSourceTest, FieldsThatAreNeverRead)
{
    struct Case {
        const char* name;
        QString role;
        std::function<void(SimElement&)> script;
        bool read;
    };
    const QString textField = QStringLiteral("AXTextField");
    const QString textArea = QStringLiteral("AXTextArea");
    const auto none = [](SimElement&) {};
    const auto attr = [](const char* name, const char* value) {
        return [=](SimElement& e) { e.set(QString::fromLatin1(name), QString::fromLatin1(value)); };
    };
    const std::vector<Case> cases = {
        {"plain text field", textField, none, true},
        {"combo box", QStringLiteral("AXComboBox"), none, true},
        {"password role, claims editable", QStringLiteral("AXSecureTextField"),
         [](SimElement& e) { e.set(QStringLiteral("AXEditable"), true); }, false},
        {"password subrole, claims editable",
         textField, [](SimElement& e) { e.set(QStringLiteral("AXSubrole"), "AXSecureTextField").set(QStringLiteral("AXEditable"), true); },
         false},
        {"search subrole", textField, attr("AXSubrole", "AXSearchField"), false},
        {"description", textField, attr("AXDescription", "Search mail"), false},
        {"identifier", textField, attr("AXIdentifier", "URL_BAR"), false},
        {"title", textField, attr("AXTitle", "Omnibox"), false},
        {"placeholder", textField, attr("AXPlaceholderValue", "Find in page"), false},
        {"help", textField, attr("AXHelp", "The LOCATION BAR"), false},
        {"address", textField, attr("AXDescription", "Email Address"), false},
        {"url inside a longer word", textField, attr("AXHelp", "curly quotes"), false},
        {"search words in a text area", textArea, attr("AXDescription", "Search and replace"), true},
        {"text area marked read-only", textArea, [](SimElement& e) { e.set(QStringLiteral("AXEditable"), false); }, false},
        {"text field marked read-only", textField, [](SimElement& e) { e.set(QStringLiteral("AXEditable"), false); }, false},
        {"text area marked editable", textArea, [](SimElement& e) { e.set(QStringLiteral("AXEditable"), true); }, true},
        {"terminal", textArea, attr("AXSubrole", "AXTerminal"), false},
        {"unrelated description", textField, attr("AXDescription", "Subject"), true},
        {"group without AXEditable", QStringLiteral("AXGroup"), none, false},
        {"group editable", QStringLiteral("AXGroup"), [](SimElement& e) { e.set(QStringLiteral("AXEditable"), true); }, true},
        {"web area editable", QStringLiteral("AXWebArea"), [](SimElement& e) { e.set(QStringLiteral("AXEditable"), true); }, true},
        {"button, value not settable",
         QStringLiteral("AXButton"), [](SimElement& e) { e.setSettable(QStringLiteral("AXValue"), false); }, false},
        {"other role, value settable", QStringLiteral("AXStaticText"), none, true},
        {"other role, editable",
         QStringLiteral("AXCell"),
         [](SimElement& e) { e.setSettable(QStringLiteral("AXValue"), false).set(QStringLiteral("AXEditable"), true); }, true},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimElement& e = window.addChild(c.role, QRectF(120, 460, 300, 24));
        type(e, QStringLiteral("text"), 4);
        c.script(e);
        sim.focus(e);
        EXPECT_EQ(source->snapshot().has_value(), c.read);
    }
}

TEST_F(AXTextSourceTest, ATerminalIsReadOnlyInAnApplicationTheUserTurnedOn)
{
    struct Case {
        const char* name;
        std::function<bool(const QString&)> enabledByUser;
        bool read;
    };
    const QString bundleID = *app.info().bundleID;
    const Case cases[] = {
        {"nobody asked", nullptr, false},
        {"another application turned on", [](const QString& id) { return id == QLatin1String("org.example.other"); }, false},
        {"this application turned on", [bundleID](const QString& id) { return id == bundleID; }, true},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimElement& shell = window.addTextArea(QStringLiteral("$ ls"), QRectF(120, 460, 300, 240));
        // Terminals need not say they are editable.
        shell.set(QStringLiteral("AXSubrole"), QStringLiteral("AXTerminal")).set(QStringLiteral("AXEditable"), false);
        shell.select(4);
        source->enabledByUser = c.enabledByUser;
        sim.focus(shell);
        EXPECT_EQ(source->snapshot().has_value(), c.read);
    }
}

TEST_F(AXTextSourceTest, AFieldThatTurnsSecureIsRefusedAtOnce)
{
    SimElement& input = window.addTextField(QStringLiteral("hunter"), QRectF(120, 460, 300, 24));
    input.select(6);
    sim.focus(input);
    start();
    ASSERT_TRUE(source->snapshot());

    input.set(QStringLiteral("AXSubrole"), QStringLiteral("AXSecureTextField"));
    EXPECT_FALSE(source->snapshot());
    input.unset(QStringLiteral("AXSubrole")).set(QStringLiteral("AXRole"), QStringLiteral("AXSecureTextField"));
    EXPECT_FALSE(source->snapshot());
}

// A read without a field tells a field that did not answer, which is read as soon as it answers
// again, from no readable field.
TEST_F(AXTextSourceTest, AReadWithoutAFieldSaysWhetherTheFieldDidNotAnswer)
{
    using Empty = FieldRead::Empty;
    struct Case {
        const char* name;
        QString role;
        std::function<void(SimElement&)> script;
        std::optional<Empty> empty; // none: the field is read
    };
    const QString textArea = QStringLiteral("AXTextArea");
    const QString kCaret = QStringLiteral("AXSelectedTextRange");
    const QString kEditable = QStringLiteral("AXEditable");
    const std::vector<Case> cases = {
        {"every read answering", textArea, [](SimElement&) {}, std::nullopt},
        {"a password field", textArea,
         [](SimElement& e) { e.set(QStringLiteral("AXSubrole"), QStringLiteral("AXSecureTextField")); }, Empty::noField},
        {"a group that is not editable", QStringLiteral("AXGroup"), [](SimElement&) {}, Empty::noField},
        {"the field went away", textArea, [](SimElement& e) { e.remove(); }, Empty::noField},
        {"the caret read fails", textArea, [kCaret](SimElement& e) { e.fail(kCaret); }, Empty::failed},
        {"the caret read times out", textArea, [kCaret](SimElement& e) { e.timeOut(kCaret); }, Empty::failed},
        {"a group's editable read fails", QStringLiteral("AXGroup"),
         [kEditable](SimElement& e) { e.set(kEditable, true).fail(kEditable); }, Empty::failed},
        {"every call of the field times out", textArea, [](SimElement& e) { e.timeOutAll(); }, Empty::failed},
        {"the text before the caret cannot be read", textArea,
         [](SimElement& e) {
             e.fail(QStringLiteral("AXStringForRange")).fail(QStringLiteral("AXValue"));
         },
         Empty::failed},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimElement& e = window.addChild(c.role, QRectF(120, 460, 300, 24));
        type(e, QStringLiteral("text"), 4);
        sim.focus(e);
        c.script(e);
        const FieldRead read = source->read();
        EXPECT_EQ(read.context.has_value(), !c.empty);
        if (c.empty) {
            EXPECT_EQ(read.empty, *c.empty);
            EXPECT_EQ(read.failed(), *c.empty == Empty::failed);
        }
        e.clearInjections();
        EXPECT_EQ(source->read().context.has_value(), !c.empty || *c.empty == Empty::failed)
            << "read again as soon as it answers";
    }
}

TEST_F(AXTextSourceTest, TextWindowsAroundTheCaret)
{
    struct Case {
        const char* name;
        QString text;
        qint64 caret, selected;
        std::function<void(SimElement&)> script;
        std::optional<QString> before; // nothing: no snapshot
        std::optional<QString> after;  // nothing: not known
        QStringList asked; // the AXStringForRange calls, in order
    };
    const auto none = [](SimElement&) {};
    const QString long5000 = repeat('a', 2500) + repeat('b', 2500);
    const QString ask = QStringLiteral("AXStringForRange range(%1+%2)");
    const std::vector<Case> cases = {
        {"caret at 0", QStringLiteral("abc"), 0, 0, none, QString(), QStringLiteral("abc"), {ask.arg(0).arg(3)}},
        {"caret at 2500", long5000, 2500, 0, none, repeat('a', 2000), repeat('b', 300),
         {ask.arg(500).arg(2000), ask.arg(2500).arg(300)}},
        {"caret at the end", QStringLiteral("abc"), 3, 0, none, QStringLiteral("abc"), QString(), {ask.arg(0).arg(3)}},
        {"selection of 3 at 10 of 20", repeat('x', 10) + QStringLiteral("SEL") + repeat('y', 7), 10, 3, none,
         repeat('x', 10), repeat('y', 7), {ask.arg(0).arg(10), ask.arg(13).arg(7)}},
        {"string for range fails, value too short", repeat('x', 20), 10, 0,
         [](SimElement& e) { e.fail(QStringLiteral("AXStringForRange")).set(QStringLiteral("AXValue"), "short"); },
         std::nullopt, QString(), {ask.arg(0).arg(10)}},
        {"string for range fails, value long enough", QStringLiteral("0123456789abcdef"), 10, 0,
         [](SimElement& e) { e.fail(QStringLiteral("AXStringForRange")); }, QStringLiteral("0123456789"),
         QStringLiteral("abcdef"), {ask.arg(0).arg(10), ask.arg(10).arg(6)}},
        {"string for range of another kind", QStringLiteral("0123456789"), 4, 0,
         [](SimElement& e) { e.wrongType(QStringLiteral("AXStringForRange")); }, QStringLiteral("0123"),
         QStringLiteral("456789"), {ask.arg(0).arg(4), ask.arg(4).arg(6)}},
        {"neither string for range nor value", QStringLiteral("0123456789"), 4, 0,
         [](SimElement& e) { e.fail(QStringLiteral("AXStringForRange")).fail(QStringLiteral("AXValue")); },
         std::nullopt, QString(), {ask.arg(0).arg(4)}},
        {"no character count, no string value: length is the caret", QStringLiteral("0123456789"), 4, 0,
         [](SimElement& e) {
             e.fail(QStringLiteral("AXNumberOfCharacters"), AXError::AttributeUnsupported)
                 .fail(QStringLiteral("AXValue"), AXError::NoValue);
         },
         QStringLiteral("0123"), QString(), {ask.arg(0).arg(4)}},
        {"character count and value fail: nothing after is known", QStringLiteral("0123456789"), 4, 0,
         [](SimElement& e) { e.timeOut(QStringLiteral("AXNumberOfCharacters")).fail(QStringLiteral("AXValue")); },
         QStringLiteral("0123"), std::nullopt, {ask.arg(0).arg(4)}},
        {"the text after fails", QStringLiteral("0123456789"), 4, 0,
         [](SimElement& e) {
             e.fail(QStringLiteral("AXValue")).onParameterized(kStringForRange, [](const AXValue& p) {
                 const AXRange r = p.toRange().value_or(AXRange{});
                 return r.location == 0 ? std::optional<AXValue>(AXValue(QStringLiteral("0123"))) : std::nullopt;
             });
         },
         QStringLiteral("0123"), std::nullopt, {ask.arg(0).arg(4), ask.arg(4).arg(6)}},
        {"no character count: the value's length", QStringLiteral("0123456789"), 4, 0,
         [](SimElement& e) { e.wrongType(QStringLiteral("AXNumberOfCharacters")); }, QStringLiteral("0123"),
         QStringLiteral("456789"), {ask.arg(0).arg(4), ask.arg(4).arg(6)}},
        {"placeholder shown, caret after it", QStringLiteral("Write here"), 10, 0,
         [](SimElement& e) { e.setPlaceholder(QStringLiteral("Write here")); }, QString(), QString(), {ask.arg(0).arg(10)}},
        {"placeholder shown, caret at 0", QStringLiteral("Write here"), 0, 0,
         [](SimElement& e) { e.setPlaceholder(QStringLiteral("Write here")); }, QString(), QStringLiteral("Write here"),
         {ask.arg(0).arg(10)}},
        {"placeholder text typed into a longer text", QStringLiteral("Write here!"), 10, 0,
         [](SimElement& e) { e.setPlaceholder(QStringLiteral("Write here")); }, QStringLiteral("Write here"),
         QStringLiteral("!"), {ask.arg(0).arg(10), ask.arg(10).arg(1)}},
        {"no selection", QStringLiteral("abc"), 1, 0, [](SimElement& e) { e.fail(QStringLiteral("AXSelectedTextRange")); },
         std::nullopt, QString(), {}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimElement& e = window.addTextArea(QString(), QRectF(120, 140, 600, 300));
        type(e, c.text, c.caret, c.selected);
        c.script(e);
        sim.focus(e);
        e.clearCalls();
        const auto ctx = source->snapshot();
        EXPECT_EQ(asked(e, kStringForRange), c.asked);
        ASSERT_EQ(ctx.has_value(), c.before.has_value());
        if (!ctx)
            continue;
        EXPECT_EQ(ctx->textBefore, *c.before);
        EXPECT_EQ(ctx->textAfter, c.after.value_or(QString()));
        EXPECT_EQ(ctx->textAfterUnknown, !c.after);
        EXPECT_EQ(ctx->caretLocation, c.caret);
        EXPECT_EQ(ctx->hasSelection, c.selected > 0);
    }
}

TEST_F(AXTextSourceTest, SelectionsReportedOutOfRange)
{
    struct Case {
        const char* name;
        AXRange reported;
        std::optional<qint64> caret; // nothing: no snapshot
        bool hasSelection;
        QString before, after;
    };
    const qint64 max = std::numeric_limits<qint64>::max();
    const std::vector<Case> cases = {
        {"negative location and length", {-5, -3}, 0, false, QString(), QStringLiteral("0123456789")},
        {"negative length", {3, -2}, 3, false, QStringLiteral("012"), QStringLiteral("3456789")},
        {"negative location, positive length", {-4, 2}, 0, true, QString(), QStringLiteral("23456789")},
        {"length that overflows the end", {5, max}, 5, true, QStringLiteral("01234"), QString()},
        {"location far beyond the text", {max, max}, std::nullopt, false, QString(), QString()},
    };
    start();
    field.setText(QStringLiteral("0123456789"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field.set(QStringLiteral("AXSelectedTextRange"), c.reported);
        const auto ctx = source->snapshot();
        ASSERT_EQ(ctx.has_value(), c.caret.has_value());
        if (!ctx)
            continue;
        EXPECT_EQ(ctx->caretLocation, *c.caret);
        EXPECT_EQ(ctx->hasSelection, c.hasSelection);
        EXPECT_EQ(ctx->textBefore, c.before);
        EXPECT_EQ(ctx->textAfter, c.after);
    }
}

TEST_F(AXTextSourceTest, AnswersLongerThanTheRangeAskedForAreCutToIt)
{
    // An application that answers 7 units past the end of every range it is asked for.
    const QString text = repeat('a', 2500) + repeat('b', 2500);
    type(field, text, 2500);
    field.onParameterized(kStringForRange, [text](const AXValue& p) -> std::optional<AXValue> {
        const std::optional<AXRange> r = p.toRange();
        if (!r)
            return std::nullopt;
        return AXValue(text.mid(r->location, r->length + 7));
    });
    start();
    const auto ctx = source->snapshot();
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->textBefore, repeat('a', 2000));
    EXPECT_EQ(ctx->textAfter, repeat('b', 300));
    EXPECT_EQ(source->diagnose().split(QLatin1Char('\n')).value(7), "StringForRange(tail): \"" + repeat('a', 20) + "\"");
}

TEST_F(AXTextSourceTest, WindowsDropHalfCharactersAtTheirCutEdges)
{
    const QString emoji = QStringLiteral("\U0001F600");
    start();

    // The 2000-unit window starts in the middle of the emoji.
    type(field, emoji + repeat('a', 1999), 2001);
    field.clearCalls();
    auto ctx = source->snapshot();
    ASSERT_TRUE(ctx);
    EXPECT_EQ(asked(field, kStringForRange).value(0), "AXStringForRange range(1+2000)");
    EXPECT_EQ(ctx->textBefore, repeat('a', 1999));

    // The 300-unit window ends in the middle of the emoji.
    type(field, repeat('b', 299) + emoji + QStringLiteral("tail"), 0);
    field.clearCalls();
    ctx = source->snapshot();
    ASSERT_TRUE(ctx);
    EXPECT_EQ(asked(field, kStringForRange), QStringList{"AXStringForRange range(0+300)"});
    EXPECT_EQ(ctx->textAfter, repeat('b', 299));

    // Whole pairs stay.
    type(field, QStringLiteral("hi ") + emoji, 5);
    ctx = source->snapshot();
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->textBefore, QStringLiteral("hi ") + emoji);
}

TEST_F(AXTextSourceTest, SystemWideFocusCountsOnlyForTheFrontApplication)
{
    type(field, QStringLiteral("notes"), 5);
    start();
    app.element().fail(QStringLiteral("AXFocusedUIElement"));
    // The system-wide element answers with the field of the front application.
    auto ctx = source->snapshot();
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->textBefore, "notes");

    // Another application takes focus; the source has not heard of the activation yet.
    SimApp& mail = sim.addApp(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"));
    SimElement& draft = mail.addWindow(QStringLiteral("Draft")).addTextArea(QStringLiteral("secret"), QRectF(10, 10, 300, 100));
    draft.select(6);
    focusSilently(draft);
    EXPECT_EQ(source->frontApp()->pid, app.pid());
    EXPECT_FALSE(source->snapshot());
    EXPECT_TRUE(asked(draft, kStringForRange).isEmpty());
}

TEST_F(AXTextSourceTest, CaretMethodsAndTheirWidthLimits)
{
    struct Case {
        const char* name;
        QString text;
        qint64 caret;
        bool markers;
        // The rectangle each question answers (absent: it fails).
        std::function<std::optional<QRectF>(const AXRange&)> bounds;
        std::function<std::optional<QRectF>(const AXRange&)> markerBounds;
        std::optional<QRectF> caretAX; // in Accessibility coordinates
        QStringList asked;             // bounds and marker questions, in order
    };
    const auto never = [](const AXRange&) -> std::optional<QRectF> { return std::nullopt; };
    const auto only = [](AXRange which, QRectF r) {
        return [=](const AXRange& asked) -> std::optional<QRectF> {
            if (asked == which)
                return r;
            return std::nullopt;
        };
    };
    const QString b = QStringLiteral("AXBoundsForRange range(%1+%2)");
    const QString selMarker = QStringLiteral("AXSelectedTextMarkerRange");
    const QString uni = QStringLiteral("AXTextMarkerRangeForUnicharRange range(%1+%2)");
    const QStringList allRange = {b.arg(4).arg(1), b.arg(5).arg(0), b.arg(5).arg(1)};
    // Every method tried in a field without text markers.
    const QStringList all = allRange + QStringList{selMarker, uni.arg(4).arg(1)};
    const std::vector<Case> cases = {
        {"method 0, right edge", QStringLiteral("hello world"), 5, false, only({4, 1}, QRectF(200, 300, 199, 18)), never,
         QRectF(399, 300, 1, 18), {b.arg(4).arg(1)}},
        {"method 0 wider than 200", QStringLiteral("hello world"), 5, false, only({4, 1}, QRectF(200, 300, 250, 18)),
         never, std::nullopt, all},
        {"method 1 of 3.5", QStringLiteral("hello world"), 5, false, only({5, 0}, QRectF(200, 300, 3.5, 18)), never,
         QRectF(200, 300, 1, 18), {b.arg(4).arg(1), b.arg(5).arg(0)}},
        {"method 1 of 4", QStringLiteral("hello world"), 5, false, only({5, 0}, QRectF(200, 300, 4, 18)), never,
         std::nullopt, all},
        {"method 2 of any width", QStringLiteral("hello world"), 5, false, only({5, 1}, QRectF(200, 300, 900, 18)), never,
         QRectF(200, 300, 1, 18), allRange},
        {"method 2 not at the end", QStringLiteral("hello"), 5, false, only({5, 1}, QRectF(200, 300, 9, 18)), never,
         std::nullopt, {b.arg(4).arg(1), b.arg(5).arg(0), selMarker, uni.arg(4).arg(1)}},
        {"at the origin", QStringLiteral("hello world"), 5, false, only({4, 1}, QRectF(0, 0, 8, 18)), never,
         std::nullopt, all},
        {"too low", QStringLiteral("hello world"), 5, false, only({4, 1}, QRectF(10, 10, 8, 3.9)), never,
         std::nullopt, all},
        {"method 3 below 8", QStringLiteral("hello world"), 5, true, never,
         [](const AXRange& r) -> std::optional<QRectF> {
             if (r.length == 0)
                 return QRectF(200, 300, 7.9, 18);
             return std::nullopt;
         },
         QRectF(200, 300, 1, 18), allRange + QStringList{selMarker}},
        {"method 3 of 8, method 4 takes over", QStringLiteral("hello world"), 5, true, never,
         [](const AXRange& r) -> std::optional<QRectF> { return QRectF(200, 300, r.length == 0 ? 8 : 150, 18); },
         QRectF(350, 300, 1, 18), allRange + QStringList{selMarker, uni.arg(4).arg(1)}},
        {"after a line break: methods 0 and 4 skipped", QStringLiteral("hello\n"), 6, true, never, never, std::nullopt,
         {b.arg(6).arg(0), selMarker}},
        {"after CR LF", QStringLiteral("hello\r\n"), 7, true, never, never, std::nullopt, {b.arg(7).arg(0), selMarker}},
        {"empty field: methods 1 and 3 only", QString(), 0, true, never, never, std::nullopt,
         {b.arg(0).arg(0), selMarker}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A single-line field, so that no line geometry is asked for.
        SimElement& e = window.addTextField(QString(), QRectF(120, 140, 600, 300));
        type(e, c.text, c.caret);
        e.enableTextMarkers(c.markers);
        auto bounds = c.bounds;
        e.onParameterized(kBounds, [bounds](const AXValue& p) -> std::optional<AXValue> {
            if (auto r = bounds(*p.toRange()))
                return AXValue(*r);
            return std::nullopt;
        });
        auto markerBounds = c.markerBounds;
        e.onParameterized(QStringLiteral("AXBoundsForTextMarkerRange"), [markerBounds](const AXValue& p) -> std::optional<AXValue> {
            const QList<QByteArray> parts = p.toOpaque()->bytes.split(':');
            if (auto r = markerBounds(AXRange{parts.value(2).toLongLong(), parts.value(3).toLongLong()}))
                return AXValue(*r);
            return std::nullopt;
        });
        sim.focus(e);
        e.clearCalls();
        const auto ctx = source->snapshot();
        ASSERT_TRUE(ctx);
        QStringList questions;
        for (const QString& call : e.calls()) {
            if (call.startsWith(kBounds) || call == selMarker || call.startsWith(QStringLiteral("AXTextMarkerRangeFor")))
                questions << call;
        }
        EXPECT_EQ(questions, c.asked);
        const auto expected = c.caretAX ? std::optional<QRectF>(QRectF(c.caretAX->x(), 900 - c.caretAX->bottom(), 1,
                                                                       c.caretAX->height()))
                                        : std::nullopt;
        EXPECT_EQ(ctx->caretRect, expected);
    }
}

TEST_F(AXTextSourceTest, MarkerRangeCaretIsRememberedPerField)
{
    // Single-line fields: no line geometry is asked for.
    type(field, QStringLiteral("hello"), 5);
    field.set(QStringLiteral("AXRole"), QStringLiteral("AXTextField")).enableTextMarkers().fail(kBounds);
    SimElement& other = window.addTextField(QStringLiteral("world"), QRectF(120, 460, 300, 24));
    other.select(5);
    start();

    ASSERT_TRUE(source->snapshot()->caretRect);
    field.clearCalls();
    const auto again = source->snapshot();
    ASSERT_TRUE(again && again->caretRect);
    EXPECT_TRUE(asked(field, kBounds).isEmpty());
    EXPECT_TRUE(field.calls().contains(QStringLiteral("AXSelectedTextMarkerRange")));

    // Another field of the same application starts again at method 0, which it answers.
    sim.focus(other);
    other.clearCalls();
    const auto ctx = source->snapshot();
    ASSERT_TRUE(ctx && ctx->caretRect);
    EXPECT_EQ(asked(other, kBounds), QStringList{"AXBoundsForRange range(4+1)"});

    // Methods 0 to 2 never replace the remembered one; it stays unexpiring for its field.
    sim.focus(field);
    clock.advance(60 * 60 * 1000);
    field.clearCalls();
    ASSERT_TRUE(source->snapshot()->caretRect);
    EXPECT_TRUE(asked(field, kBounds).isEmpty());
}

TEST_F(AXTextSourceTest, LineStartFromTheLineRangeOrTheFirstChildren)
{
    struct Case {
        const char* name;
        std::function<void(SimElement&)> script;
        std::optional<double> lineStartX, lineHeight;
    };
    const auto noLines = [](SimElement& e) { e.fail(QStringLiteral("AXLineForIndex")); };
    const std::vector<Case> cases = {
        {"line range", [](SimElement&) {}, 124.0, std::nullopt},
        {"line number out of range, first child decides",
         [](SimElement& e) {
             e.onParameterized(QStringLiteral("AXLineForIndex"), [](const AXValue&) { return AXValue(100000); });
             e.addStaticText(QStringLiteral("line"), QRectF(130, 150, 200, 18));
         },
         130.0, 18.0},
        {"children passed over",
         [=](SimElement& e) {
             noLines(e);
             e.addStaticText(QStringLiteral("low"), QRectF(300, 150, 200, 7.9));
             e.addStaticText(QStringLiteral("narrow"), QRectF(300, 150, 20, 18));
             e.addStaticText(QStringLiteral("third"), QRectF(140, 150, 200, 34)); // within 1.9 × 18
             e.addStaticText(QStringLiteral("fourth"), QRectF(150, 150, 200, 18));
         },
         140.0, 34.0},
        {"child too tall for a line height",
         [=](SimElement& e) {
             noLines(e);
             e.addStaticText(QStringLiteral("tall"), QRectF(140, 150, 200, 34.3));
         },
         140.0, std::nullopt},
        {"child without a frame, then one too short for a line height",
         [=](SimElement& e) {
             noLines(e);
             e.addStaticText(QStringLiteral("frameless"));
             e.addStaticText(QStringLiteral("short"), QRectF(141, 150, 200, 16.1));
         },
         141.0, std::nullopt},
        {"only the first three children", [=](SimElement& e) {
             noLines(e);
             for (int i = 0; i < 3; ++i)
                 e.addStaticText(QStringLiteral("x"));
             e.addStaticText(QStringLiteral("fourth"), QRectF(150, 150, 200, 18));
         },
         std::nullopt, std::nullopt},
        {"single line: not asked",
         [](SimElement& e) { e.set(QStringLiteral("AXRole"), QStringLiteral("AXTextField")); }, std::nullopt,
         std::nullopt},
        {"no caret: not asked", [](SimElement& e) { e.fail(kBounds); }, std::nullopt, std::nullopt},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimElement& e = window.addTextArea(QString(), QRectF(120, 140, 600, 300));
        type(e, QStringLiteral("hello\nworld"), 8);
        c.script(e);
        sim.focus(e);
        const auto ctx = source->snapshot();
        ASSERT_TRUE(ctx);
        EXPECT_EQ(ctx->lineStartX, c.lineStartX);
        EXPECT_EQ(ctx->lineHeight, c.lineHeight);
    }
}

TEST_F(AXTextSourceTest, StyleIsKeptForTheFieldEvenWhenTheCaretAppears)
{
    type(field, QStringLiteral("hello\nworld"), 8);
    field.setColor(QColor(Qt::red)).fail(kBounds);
    start();
    const auto first = source->snapshot();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->caretRect);
    EXPECT_FALSE(first->lineStartX);

    field.clearInjections().setColor(QColor(Qt::blue));
    clock.advance(AXTextSource::styleInfoLifetimeMs - 1);
    const auto second = source->snapshot();
    ASSERT_TRUE(second && second->caretRect);
    EXPECT_FALSE(second->lineStartX);
    EXPECT_EQ(second->textColor, QColor(Qt::red));

    clock.advance(1);
    const auto third = source->snapshot();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->lineStartX, 124.0);
    EXPECT_EQ(third->textColor, QColor(Qt::blue));
}

TEST_F(AXTextSourceTest, TextStyleFromTheCharacterBeforeTheCaret)
{
    struct Case {
        const char* name;
        QString text;
        qint64 caret;
        std::function<void(SimElement&)> script;
        std::optional<double> pointSize;
        std::optional<QColor> color;
        QString asked;
    };
    const QString q = QStringLiteral("AXAttributedStringForRange range(%1+1)");
    const std::vector<Case> cases = {
        {"before the caret", QStringLiteral("ab"), 2, [](SimElement& e) { e.setFont(QStringLiteral("X"), 20, 1, 1); },
         15.0, QColor(Qt::black), q.arg(1)},
        {"caret at 0: the first character", QStringLiteral("ab"), 0,
         [](SimElement& e) { e.setFont(QStringLiteral("X"), 8, 0, 1); }, 6.0, QColor(Qt::black), q.arg(0)},
        {"empty field: nothing asked", QString(), 0, [](SimElement&) {}, std::nullopt, std::nullopt, QString()},
        {"size 3 is no font", QStringLiteral("ab"), 2, [](SimElement& e) { e.setFont(QStringLiteral("X"), 3); },
         std::nullopt, QColor(Qt::black), q.arg(1)},
        {"an infinite size is no font", QStringLiteral("ab"), 2,
         [](SimElement& e) { e.setFont(QStringLiteral("X"), std::numeric_limits<double>::infinity()); }, std::nullopt,
         QColor(Qt::black), q.arg(1)},
        {"no style", QStringLiteral("ab"), 2, [](SimElement& e) { e.clearStyle(); }, std::nullopt, std::nullopt, q.arg(1)},
        {"not an attributed string", QStringLiteral("ab"), 2,
         [](SimElement& e) { e.wrongType(QStringLiteral("AXAttributedStringForRange")); }, std::nullopt, std::nullopt,
         q.arg(1)},
        {"empty attributed string", QStringLiteral("ab"), 2,
         [](SimElement& e) {
             e.onParameterized(QStringLiteral("AXAttributedStringForRange"),
                               [](const AXValue&) { return AXValue(AXAttributedString{}); });
         },
         std::nullopt, std::nullopt, q.arg(1)},
        {"font dictionary without a size", QStringLiteral("ab"), 2,
         [](SimElement& e) {
             AXTextRun run;
             run.location = 0;
             run.length = 1;
             run.attributes[QStringLiteral("AXFont")] = AXValue::Dictionary{{QStringLiteral("AXFontName"), AXValue("X")}};
             run.attributes[QStringLiteral("AXForegroundColor")] = AXValue("red");
             AXAttributedString s;
             s.string = QStringLiteral("b");
             s.runs.push_back(run);
             e.onParameterized(QStringLiteral("AXAttributedStringForRange"), [s](const AXValue&) { return AXValue(s); });
         },
         std::nullopt, std::nullopt, q.arg(1)},
        {"runs whose bounds no integer holds come first", QStringLiteral("ab"), 2,
         [](SimElement& e) {
             constexpr qint64 min = std::numeric_limits<qint64>::min();
             AXAttributedString s;
             s.string = QStringLiteral("b");
             s.runs = {{min, -1, {}}, {min + 1, min, {}},
                       {0, 1, {{QStringLiteral("AXFont"), AXValue::Dictionary{{QStringLiteral("AXFontSize"), AXValue(20)}}}}}};
             e.onParameterized(QStringLiteral("AXAttributedStringForRange"), [s](const AXValue&) { return AXValue(s); });
         },
         15.0, std::nullopt, q.arg(1)},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimElement& e = window.addTextArea(QString(), QRectF(120, 140, 600, 300));
        type(e, c.text, c.caret);
        c.script(e);
        sim.focus(e);
        e.clearCalls();
        const auto ctx = source->snapshot();
        ASSERT_TRUE(ctx);
        EXPECT_EQ(ctx->font ? std::optional<double>(ctx->font->pointSizeF()) : std::nullopt, c.pointSize);
        EXPECT_EQ(ctx->textColor, c.color);
        EXPECT_EQ(asked(e, QStringLiteral("AXAttributedStringForRange")).join(','), c.asked);
    }
}

TEST_F(AXTextSourceTest, TheFontIsNoLargerThanTheCaretsLineCanShow)
{
    const QString family = QFontDatabase::families().value(0);
    struct Case {
        const char* name;
        double lineHeight;
        bool caret;
        double size;      // as the application reports it
        double pointSize; // of the snapshot's font
    };
    const double most = AXTextSource::largestFontPerCaretHeight;
    start();
    for (const Case& c : std::vector<Case>{
             {"a size the line shows", 18, true, 20, 15},
             {"at the bound", 18, true, most * 18, most * 18 * 0.75},
             {"7000 points beside an 18-point caret", 18, true, 7000, most * 18 * 0.75},
             {"1.7e308 points", 18, true, 1.7e308, most * 18 * 0.75},
             {"a tall line", 120, true, 300, 225},
             {"no caret: as for one 16 points high", 18, false, 7000, most * 16 * 0.75},
         }) {
        SCOPED_TRACE(c.name);
        SimElement& e = window.addTextArea(QString(), QRectF(120, 140, 600, 300));
        type(e, QStringLiteral("ab"), 2);
        e.setCharacterSize(8, c.lineHeight).setFont(family, c.size);
        if (!c.caret)
            e.fail(QStringLiteral("AXBoundsForRange"));
        sim.focus(e);
        const auto ctx = source->snapshot();
        ASSERT_TRUE(ctx && ctx->font);
        EXPECT_EQ(ctx->caretRect.has_value(), c.caret);
        EXPECT_EQ(ctx->font->family(), family);
        EXPECT_DOUBLE_EQ(ctx->font->pointSizeF(), c.pointSize);
    }
}

TEST_F(AXTextSourceTest, WebDomainOfBrowserFields)
{
    struct Case {
        const char* name;
        QString bundleID;
        int depth; // levels between the web area and the field
        AXValue url;
        std::optional<QString> domain;
    };
    const QString chrome = QStringLiteral("com.google.Chrome");
    const AXValue github = QStringLiteral("https://www.GitHub.com/login");
    std::vector<Case> cases = {
        {"www. dropped, case kept", chrome, 1, github, QStringLiteral("GitHub.com")},
        {"a location value", QStringLiteral("org.mozilla.firefox"), 1, AXValue(QUrl(QStringLiteral("https://mail.example.org/x"))),
         QStringLiteral("mail.example.org")},
        {"with a port and a user", chrome, 1, AXValue(QStringLiteral("http://me@Wiki.Example:8080/p")),
         QStringLiteral("Wiki.Example")},
        {"no host", chrome, 1, AXValue(QStringLiteral("about:blank")), std::nullopt},
        {"no URL", chrome, 1, AXValue(), std::nullopt},
        {"the field is the web area's 39th descendant level", chrome, 39, github, QStringLiteral("GitHub.com")},
        {"60 levels below", chrome, 60, github, QStringLiteral("GitHub.com")},
        {"not a browser", QStringLiteral("com.apple.Notes.copy"), 1, github, std::nullopt},
    };
    // Linux browsers by the identifiers their windows announce.
    for (const char* id : {"librewolf", "io.gitlab.librewolf-community", "Tor Browser", "waterfox",
                           "net.waterfox.waterfox", "floorp", "one.ablaze.floorp", "org.kde.falkon", "Falkon"})
        cases.push_back({id, QString::fromUtf8(id), 1, github, QStringLiteral("GitHub.com")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimApp& browser = sim.addApp(QStringLiteral("Browser"), c.bundleID);
        SimElement& page = browser.addWindow(QStringLiteral("Page")).addChild(QStringLiteral("AXWebArea"));
        if (!c.url.isNone())
            page.set(QStringLiteral("AXURL"), c.url);
        SimElement* parent = &page;
        for (int i = 1; i < c.depth; ++i)
            parent = &parent->addChild(QStringLiteral("AXGroup"));
        SimElement& input = parent->addTextArea(QStringLiteral("x"), QRectF(10, 10, 300, 100));
        input.select(1);
        sim.focus(input);
        start();
        page.clearCalls();
        const auto ctx = source->snapshot();
        ASSERT_TRUE(ctx);
        EXPECT_EQ(ctx->domain, c.domain);
        EXPECT_FALSE(ctx->domainUnknown) << "every answer came";
        if (c.bundleID == QLatin1String("com.apple.Notes.copy")) { // no walk at all
            EXPECT_FALSE(input.calls().contains(QStringLiteral("AXParent")));
        }
    }
}

TEST_F(AXTextSourceTest, ThePageOfTheTabDecidesTheDomainInEveryFrame)
{
    // A bank's page in a browser's window, a frame in it holding its own web area (where rich-text
    // editors and other sites' embedded editors live), and fields at different places.
    struct Case {
        const char* name;
        std::function<SimElement&(SimElement& window, SimElement& page)> field;
        std::optional<QString> domain;
        bool unknown = false;
    };
    const QString kURL = QStringLiteral("AXURL");
    const auto frame = [&kURL](SimElement& in, const QString& url) -> SimElement& {
        SimElement& area = in.addChild(QStringLiteral("AXGroup")).addChild(QStringLiteral("AXWebArea"));
        area.set(kURL, url);
        return area;
    };
    const auto area = [](SimElement& in) -> SimElement& {
        return in.addTextArea(QStringLiteral("x"), QRectF(10, 10, 300, 100));
    };
    const auto nested = [](SimElement& in, int levels) -> SimElement& {
        SimElement* parent = &in;
        for (int i = 0; i < levels; ++i)
            parent = &parent->addChild(QStringLiteral("AXGroup"));
        return *parent;
    };
    const QString bank = QStringLiteral("bank.example");
    const QList<Case> cases = {
        {"a field of the page", [&](SimElement&, SimElement& page) -> SimElement& { return area(page); }, bank},
        {"the browser's own field, outside the page",
         [&](SimElement& window, SimElement&) -> SimElement& { return area(window); }, std::nullopt},
        {"an editor in an about:blank frame",
         [&](SimElement&, SimElement& page) -> SimElement& { return area(frame(page, QStringLiteral("about:blank"))); },
         bank},
        {"another site's editor framed in the page",
         [&](SimElement&, SimElement& page) -> SimElement& {
             return area(frame(page, QStringLiteral("https://editor.example/embed")));
         },
         bank},
        {"a blank frame in another site's frame",
         [&](SimElement&, SimElement& page) -> SimElement& {
             return area(frame(frame(page, QStringLiteral("https://editor.example/embed")), QStringLiteral("about:blank")));
         },
         bank},
        {"60 levels below the page", [&](SimElement&, SimElement& page) -> SimElement& { return area(nested(page, 60)); },
         bank},
        {"100 levels below a frame",
         [&](SimElement&, SimElement& page) -> SimElement& {
             return area(nested(frame(page, QStringLiteral("https://editor.example/embed")), 100));
         },
         bank},
        {"deeper than any walk goes",
         [&](SimElement&, SimElement& page) -> SimElement& {
             return area(nested(page, AXTextSource::domainWalkLimit));
         },
         std::nullopt, true},
        {"the page's address fails, the frame's answers",
         [&](SimElement&, SimElement& page) -> SimElement& {
             page.fail(kURL);
             return area(frame(page, QStringLiteral("https://editor.example/embed")));
         },
         std::nullopt, true},
        {"the frame's parent does not answer",
         [&](SimElement&, SimElement& page) -> SimElement& {
             SimElement& inner = frame(page, QStringLiteral("https://editor.example/embed"));
             inner.parent()->timeOut(QStringLiteral("AXParent"));
             return area(inner);
         },
         std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimApp& browser = sim.addApp(QStringLiteral("Chrome"), QStringLiteral("com.google.Chrome"));
        SimElement& window = browser.addWindow(QStringLiteral("Bank"));
        SimElement& page = window.addChild(QStringLiteral("AXWebArea"));
        page.set(kURL, QStringLiteral("https://www.bank.example/transfer"));
        SimElement& input = c.field(window, page);
        input.select(1);
        sim.focus(input);
        start();
        const auto ctx = source->snapshot();
        ASSERT_TRUE(ctx);
        EXPECT_EQ(ctx->domain, c.domain);
        EXPECT_EQ(ctx->domainUnknown, c.unknown);
    }
}

TEST_F(AXTextSourceTest, ADomainLookupThatFailsIsNotKnownAndAskedAgainOnTheNextSnapshot)
{
    struct Case {
        const char* name;
        const char* attribute; // times out (or fails) once
        bool onThePage;        // asked of the web area, else of the field
        bool fails = false;    // fails rather than times out
    };
    const Case cases[] = {
        {"the page's address", "AXURL", true},
        {"the page's address fails", "AXURL", true, true},
        {"the page's role", "AXRole", true},
        {"the field's parent", "AXParent", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [page, input] = openPage(sim, QStringLiteral("Chrome"), QStringLiteral("com.google.Chrome"),
                                      QStringLiteral("https://mail.example.org/inbox"), QStringLiteral("Hello"));
        start();
        SimElement& slow = c.onThePage ? page : input;
        if (c.fails)
            slow.fail(QString::fromLatin1(c.attribute));
        else
            slow.timeOut(QString::fromLatin1(c.attribute));
        const auto busy = source->snapshot();
        ASSERT_TRUE(busy);
        EXPECT_EQ(busy->domain, std::nullopt);
        EXPECT_TRUE(busy->domainUnknown);

        // At once, well inside the cache's lifetime, the page answers again.
        slow.clearInjections();
        clock.advance(10);
        const auto answered = source->snapshot();
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->domain, QStringLiteral("mail.example.org"));
        EXPECT_FALSE(answered->domainUnknown);

        // A complete answer is kept as before.
        input.clearCalls();
        clock.advance(10);
        ASSERT_TRUE(source->snapshot());
        EXPECT_TRUE(asked(input, QStringLiteral("AXParent")).isEmpty());
        clock.advance(10000);
    }
}

TEST_F(AXTextSourceTest, CacheLifetimes)
{
    struct Case {
        const char* question; // asked again only once the entry expires
        int64_t lifetimeMs;
    };
    const std::vector<Case> cases = {
        {"AXPlaceholderValue", AXTextSource::staticInfoLifetimeMs},
        {"AXAttributedStringForRange", AXTextSource::styleInfoLifetimeMs},
        {"AXParent", AXTextSource::domainLifetimeMs},
    };
    SimElement& input = openPage(sim, QStringLiteral("Safari"), QStringLiteral("com.apple.Safari"),
                                 QStringLiteral("https://example.org"), QStringLiteral("abc"))
                            .input;
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        const QString q = QString::fromLatin1(c.question);
        ASSERT_TRUE(source->snapshot());
        input.clearCalls();
        clock.advance(c.lifetimeMs - 1);
        ASSERT_TRUE(source->snapshot());
        EXPECT_TRUE(asked(input, q).isEmpty());
        clock.advance(1);
        ASSERT_TRUE(source->snapshot());
        EXPECT_FALSE(asked(input, q).isEmpty());
        clock.advance(10000); // every entry expired before the next case
    }
}

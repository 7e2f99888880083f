// The diagnostics report, line by line.
#include "AXTextSourceFixture.h"
#include <QFontDatabase>
#include <QSysInfo>

using namespace moxly;
using namespace moxly::test;

namespace {

QString trustLine(bool trusted)
{
    return QStringLiteral("AX trusted: %1  moxly %2").arg(trusted ? "true" : "false", QSysInfo::prettyProductName());
}

QString joined(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TEST_F(AXTextSourceTest, DiagnoseWithoutAnApplication)
{
    EXPECT_EQ(source->diagnose(), "No frontmost app.");
    start();
    sim.announceActivationWithoutApp();
    EXPECT_EQ(source->diagnose(), "No frontmost app.");
}

TEST_F(AXTextSourceTest, DiagnoseWithoutAFocusedElement)
{
    SimApp& mail = sim.addApp(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"));
    start();
    sim.activate(mail);
    EXPECT_EQ(source->diagnose(),
              joined({QStringLiteral("App: Mail (com.apple.mail) pid %1  electron=false").arg(mail.pid()), trustLine(true),
                      QStringLiteral("No focused UI element (the app may not expose accessibility yet).")}));

    // Unknown name and bundle, untrusted.
    SimApp& nameless = sim.addApp(QString());
    sim.activate(nameless);
    sim.setTrusted(false);
    EXPECT_EQ(source->diagnose(),
              joined({QStringLiteral("App: ? (?) pid %1  electron=false").arg(nameless.pid()), trustLine(false),
                      QStringLiteral("No focused UI element (the app may not expose accessibility yet).")}));
}

TEST_F(AXTextSourceTest, DiagnoseWithTheCaretAtTheStart)
{
    const QString family = QFontDatabase::families().value(0);
    type(field, QStringLiteral("hello"), 0);
    field.clearStyle().setFont(family, 13).setColor(Qt::black);
    start();
    EXPECT_EQ(source->diagnose(),
              joined({
                  QStringLiteral("App: Notes (com.apple.Notes) pid %1  electron=false").arg(app.pid()),
                  trustLine(true),
                  QStringLiteral("Focused: role=AXTextArea subrole=- editable=- valueSettable=true"),
                  QStringLiteral("Ancestors: AXTextArea \u2190 AXWindow \u2190 AXApplication"),
                  QStringLiteral("Attributes: AXRole, AXParent, AXChildren, AXWindow, AXTopLevelUIElement, AXPosition, "
                                 "AXSize, AXFrame, AXValue, AXNumberOfCharacters, AXSelectedTextRange, AXSelectedText, "
                                 "AXInsertionPointLineNumber"),
                  QStringLiteral("Parameterized: AXStringForRange, AXBoundsForRange, AXAttributedStringForRange, "
                                 "AXLineForIndex, AXRangeForLine"),
                  QStringLiteral("Selection: 0+0  chars: 5  frame: (120.0, 140.0, 600.0, 300.0)"),
                  QStringLiteral("Font: %1 13.0  color: true").arg(family),
              }));
}

TEST_F(AXTextSourceTest, DiagnoseTheCaretAttempts)
{
    const QString family = QFontDatabase::families().value(0);
    type(field, QStringLiteral("say \"hi\"\n\tand go"), 16);
    field.clearStyle().setFont(family, 13).setColor(Qt::black);
    start();
    const QString expectedTail = QStringLiteral("  bounds(loc-1,1): (172.0, 160.0, 8.0, 18.0)\n"
                                                "  bounds(loc,0): (180.0, 160.0, 0.0, 18.0)\n"
                                                "  bounds(loc,1): nil\n"
                                                "  bounds(0,1): (124.0, 142.0, 8.0, 18.0)\n");
    const QStringList lines = source->diagnose().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[6], "Selection: 16+0  chars: 16  frame: (120.0, 140.0, 600.0, 300.0)");
    EXPECT_EQ(lines[7], "StringForRange(tail): \"say \\\"hi\\\"\\n\\tand go\"");
    EXPECT_EQ(lines[8], "Caret attempts (AX coordinates):");
    EXPECT_EQ(joined(lines.mid(9, 4)) + QLatin1Char('\n'), expectedTail);
    EXPECT_EQ(lines[13], "  AXSelectedTextMarkerRange: false");
    EXPECT_EQ(lines[14], "  AXTextMarkerRangeForUnicharRange: unsupported");
    EXPECT_EQ(lines[15], "Font: " + family + " 13.0  color: true");

    // With text markers, and a color the application does not report.
    field.enableTextMarkers().clearStyle().setFont(family, 12.5);
    const QStringList withMarkers = source->diagnose().split(QLatin1Char('\n'));
    ASSERT_EQ(withMarkers.size(), 17);
    EXPECT_EQ(withMarkers[13], "  AXSelectedTextMarkerRange: true");
    EXPECT_EQ(withMarkers[14], "  boundsForMarkerRange(selection): (180.0, 160.0, 0.0, 18.0)");
    EXPECT_EQ(withMarkers[15], "  boundsForMarkerRange(loc-1,1): (172.0, 160.0, 8.0, 18.0)");
    EXPECT_EQ(withMarkers[16], "Font: " + family + " 12.5  color: false");
}

TEST_F(AXTextSourceTest, DiagnoseListsEightAncestors)
{
    SimElement* parent = &window;
    for (int i = 0; i < 10; ++i)
        parent = &parent->addChild(QStringLiteral("AXGroup"));
    SimElement& deep = parent->addTextArea(QStringLiteral("x"), QRectF(120, 140, 600, 300)); // 12 levels
    deep.set(QStringLiteral("AXEditable"), true).set(QStringLiteral("AXSubrole"), QStringLiteral("AXContentArea"));
    sim.focus(deep);
    start();
    const QStringList lines = source->diagnose().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(2), "Focused: role=AXTextArea subrole=AXContentArea editable=true valueSettable=true");
    EXPECT_EQ(lines.value(3), "Ancestors: AXTextArea \u2190 AXGroup \u2190 AXGroup \u2190 AXGroup \u2190 AXGroup "
                              "\u2190 AXGroup \u2190 AXGroup \u2190 AXGroup");
}

TEST_F(AXTextSourceTest, DiagnoseNeverReadsAPasswordField)
{
    SimElement& password = window.addChild(QStringLiteral("AXSecureTextField"), QRectF(120, 460, 300, 24));
    type(password, QStringLiteral("hunter2"), 7);
    sim.focus(password);
    start();
    password.clearCalls();
    const QStringList lines = source->diagnose().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(7), "StringForRange(tail): (secure field)");
    EXPECT_EQ(lines.value(8), "Caret attempts (AX coordinates):");
    EXPECT_EQ(lines.value(15), "Font: nil  color: false");
    EXPECT_TRUE(asked(password, QStringLiteral("AXStringForRange")).isEmpty());
    EXPECT_TRUE(asked(password, QStringLiteral("AXAttributedStringForRange")).isEmpty());
    EXPECT_FALSE(source->diagnose().contains(QStringLiteral("hunter")));
}

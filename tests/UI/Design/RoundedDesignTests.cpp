// The rounded font design of a window: its fonts now and later, the widgets that keep theirs,
// pop-ups hanging from it, and text a widget paints itself.
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/RoundedDesign.h"
#include "UI/Design/Typography.h"
#include "UI/Support/UiProbe.h"

#include <QApplication>
#include <QFontInfo>
#include <QMenu>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace moxly {
namespace {

QString family(const QWidget* w) { return QFontInfo(w->font()).family(); }

TEST(RoundedDesign, EveryTextOfTheTreeNowAndLaterExceptWhereKept)
{
    test::UiScope ui;
    const QString rounded = Typography::familyName(Typography::Family::rounded);
    const QString system = Typography::familyName(Typography::Family::system);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* early = new ThemedLabel(QStringLiteral("Made before"), Typography::system(12, QFont::Black));
    auto* code = new ThemedLabel(QStringLiteral("mono"), Typography::mono(12));
    auto* kept = new QWidget;
    kept->setProperty(RoundedDesign::keepsDesign, true);
    auto* keptLabel = new ThemedLabel(QStringLiteral("Kept"), Typography::system(12), Tone::primary, 1, kept);
    column->addWidget(early);
    column->addWidget(code);
    column->addWidget(kept);
    RoundedDesign::apply(&window);
    window.show();

    // Made after, while shown, and given a new font later still.
    auto* late = new ThemedLabel(QStringLiteral("Made after"), Typography::system(13.5, QFont::Medium));
    column->addWidget(late);
    QApplication::processEvents();
    auto* plain = new QWidget; // inherits the window's font
    column->addWidget(plain);
    // A part built and polished elsewhere, then put in.
    auto* part = new QWidget;
    auto* partLabel = new ThemedLabel(QStringLiteral("Built elsewhere"), Typography::system(12), Tone::primary, 1, part);
    partLabel->hide();
    partLabel->show(); // polished while outside the tree
    ASSERT_TRUE(partLabel->testAttribute(Qt::WA_WState_Polished));
    column->addWidget(part);
    QApplication::processEvents();

    EXPECT_EQ(family(early), rounded);
    EXPECT_EQ(early->font().weight(), QFont::Bold); // heavier weights become the family's boldest
    EXPECT_EQ(family(late), rounded);
    EXPECT_EQ(late->font().weight(), QFont::Medium);
    EXPECT_DOUBLE_EQ(late->font().pointSizeF(), Typography::system(13.5).pointSizeF());
    EXPECT_EQ(family(plain), rounded);
    EXPECT_EQ(family(partLabel), rounded);
    EXPECT_EQ(family(code), Typography::familyName(Typography::Family::mono));
    EXPECT_EQ(family(keptLabel), system);
    late->setFont(Typography::system(11));
    EXPECT_EQ(family(late), rounded);

    // A pop-up from the tree inherits nothing, yet is rounded when it is polished.
    QMenu menu(early);
    menu.ensurePolished();
    EXPECT_EQ(family(&menu), rounded);

    // Self-painted text: rounded inside the tree, as given outside it and where kept.
    QWidget outside;
    EXPECT_EQ(QFontInfo(RoundedDesign::adapt(early, Typography::system(12))).family(), rounded);
    EXPECT_EQ(QFontInfo(RoundedDesign::adapt(&outside, Typography::system(12))).family(), system);
    EXPECT_EQ(QFontInfo(RoundedDesign::adapt(keptLabel, Typography::system(12))).family(), system);
}

} // namespace
} // namespace moxly

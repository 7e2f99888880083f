// The stock controls among the rounded components: text fields and editors, pickers and sliders
// as the design's style draws them, in both appearances.
#include "UI/Design/Appearance.h"
#include "UI/Design/DesignStyle.h"
#include "UI/Design/Theme.h"
#include "UI/Support/UiProbe.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace moxly {
namespace {

const QColor fieldHost(120, 120, 120);

TEST(DesignStyle, IsTheApplicationsStyle)
{
    test::UiScope ui;
    EXPECT_NE(qobject_cast<DesignStyle*>(QApplication::style()), nullptr);
    // Only framed text widgets are drawn as fields.
    QLineEdit framed, bare;
    bare.setFrame(false);
    QPlainTextEdit editor, plain;
    plain.setFrameShape(QFrame::NoFrame);
    EXPECT_TRUE(DesignStyle::isTextEditor(&framed));
    EXPECT_FALSE(DesignStyle::isTextEditor(&bare));
    EXPECT_TRUE(DesignStyle::isTextEditor(&editor));
    EXPECT_FALSE(DesignStyle::isTextEditor(&plain));
}

TEST(DesignStyle, TextFieldsAreRoundedInTheTextBackgroundWithARingWhenFocused)
{
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        test::UiScope ui(scheme);
        QLineEdit line;
        QPlainTextEdit editor;
        for (QWidget* field : {static_cast<QWidget*>(&line), static_cast<QWidget*>(&editor)}) {
            const QSize size(200, field == &line ? 28 : 80);
            const QImage img = test::grabOnHost(*field, size, 10, fieldHost);
            // Round corners: the very corner is the host's; inside is the text background.
            EXPECT_EQ(test::pixel(img, 10, 10), fieldHost);
            EXPECT_TRUE(test::near(test::pixel(img, 110, 10 + size.height() / 2), Theme::textBackground(scheme), 3));
            // A faint edge, not the field's fill and not the host.
            const QColor edge = test::pixel(img, 110, 10);
            EXPECT_FALSE(test::near(edge, Theme::textBackground(scheme), 3));
            EXPECT_FALSE(test::near(edge, fieldHost, 3));
        }
        // Focused, the line edit's edge is the accent.
        QWidget window;
        auto* focused = new QLineEdit(&window);
        focused->setGeometry(10, 10, 200, 28);
        window.resize(220, 48);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        focused->setFocus();
        ASSERT_TRUE(focused->hasFocus());
        const QImage img = window.grab().toImage();
        const QColor ring = test::pixel(img, 110, 10);
        EXPECT_GT(ring.blue(), ring.red() + 40) << ring.name().toStdString();
    }
}

TEST(DesignStyle, PickerIsARoundedButtonWithAChevron)
{
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        test::UiScope ui(scheme);
        QComboBox picker;
        picker.addItems({QStringLiteral("Dismiss the current suggestion"), QStringLiteral("Do nothing")});
        const QSize size = picker.sizeHint();
        EXPECT_GE(size.height(), 26);
        const QImage img = test::grabOnHost(picker, size, 10, fieldHost);
        EXPECT_EQ(test::pixel(img, 10, 10), fieldHost);
        // The chevron stands in the arrow zone at the trailing end, and the text before it.
        const QRect arrow(10 + size.width() - DesignStyle::pickerArrow, 14, DesignStyle::pickerArrow - 4, size.height() - 8);
        const QColor face = test::pixel(img, 10 + size.width() - 4, 10 + size.height() / 2);
        EXPECT_FALSE(test::inkBounds(img, face, 30, arrow).isEmpty());
        EXPECT_FALSE(test::inkBounds(img, face, 30, QRect(24, 14, 60, size.height() - 8)).isEmpty());
    }
}

TEST(DesignStyle, SliderTrackFilledInIndigoUpToAWhiteKnob)
{
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        test::UiScope ui(scheme);
        QSlider slider(Qt::Horizontal);
        slider.setRange(0, 400);
        slider.setValue(200);
        const QSize size(200, slider.sizeHint().height());
        const QImage img = test::grabOnHost(slider, size, 10, fieldHost);
        const int middle = 10 + size.height() / 2;
        EXPECT_TRUE(test::near(test::pixel(img, 10 + 40, middle), Theme::indigo(), 6));
        EXPECT_FALSE(test::near(test::pixel(img, 10 + 160, middle), Theme::indigo(), 40));
        EXPECT_TRUE(test::near(test::pixel(img, 10 + 100, middle), QColor(Qt::white), 6));
        // The knob's place follows the value across the whole width.
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.rect = QRect(QPoint(0, 0), size);
        option.orientation = Qt::Horizontal;
        option.minimum = 0;
        option.maximum = 400;
        for (const auto& [value, x] : {std::pair{0, 0}, {400, 200 - DesignStyle::knob}}) {
            option.sliderPosition = value;
            EXPECT_EQ(slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).x(), x);
        }
    }
}

} // namespace
} // namespace moxly

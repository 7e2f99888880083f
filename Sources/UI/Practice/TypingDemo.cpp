#include "UI/Practice/TypingDemo.h"
#include "UI/Design/Appearance.h"
#include "UI/Design/Motion.h"
#include "UI/Design/Overhang.h"
#include "UI/Design/Shadow.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Practice/DemoKey.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace moxly {

namespace {

const ShadowStyle cardShadow{Theme::white(0, 0.08), 14, {0, 6}};
// The close button's box at the right end of the title bar, and an empty box as wide on the left
// so the title stays centred.
constexpr qreal closeBox = 16;

QFont messageFont() { return Typography::system(TypingDemo::fontSize); }
QFont titleFont() { return Typography::style(TextStyle::caption, QFont::Medium); }

} // namespace

TypingDemo::TypingDemo(Scheduler& scheduler, TypingDemoModel::Random random, QWidget* parent)
    : QWidget(parent),
      model_(scheduler, std::move(random), [this](TypingDemoModel::Change change) { changed(change); }),
      key_(new DemoKey(TypingDemoModel::keyLabel, false, this)),
      ghostFade_(new Animator(this, 0, [this](double) { update(); }))
{
    auto* overhang = new Overhang(this, Shadow::bleed(cardShadow));
    overhang->setBehind([this](QPainter& p) { Shadow::paintRoundedRect(p, QRectF(rect()), radius, cardShadow); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    placeKey();
}

TypingDemo::~TypingDemo() = default;

void TypingDemo::changed(TypingDemoModel::Change change)
{
    using Change = TypingDemoModel::Change;
    switch (change) {
    case Change::typed:
        break;
    case Change::ghost:
        shownGhost_ = model_.ghost();
        if (shownGhost_.isEmpty())
            ghostFade_->jumpTo(0);
        break;
    case Change::ghostShown:
        shownGhost_ = model_.ghost();
        ghostFade_->jumpTo(0);
        ghostFade_->animateTo(1, Curve::timed(0.12, Ease::out));
        break;
    case Change::ghostFaded:
        // The last text stays drawn while it fades.
        ghostFade_->animateTo(0, Curve::timed(0.35, Ease::inOut));
        break;
    case Change::pressed:
        key_->setPressed(model_.pressed() == TypingDemoModel::keyLabel);
        break;
    }
    update();
}

qreal TypingDemo::ghostAlpha() const { return shownGhost_.isEmpty() ? 0 : ghostOpacity * ghostFade_->value(); }

qreal TypingDemo::titleBarHeight() const
{
    return 2 * barPadding + std::max(closeBox, QFontMetricsF(titleFont()).height());
}

qreal TypingDemo::keyRowHeight() const { return 2 * barPadding + DemoKey::height; }

std::unique_ptr<QTextLayout> TypingDemo::messageLayout(qreal width) const
{
    const QString typed = model_.typed();
    const QString caret = model_.caretGlyph();
    auto layout = std::make_unique<QTextLayout>(typed + caret + shownGhost_, messageFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);

    QTextCharFormat caretFormat;
    caretFormat.setForeground(Theme::accent());
    QTextCharFormat typedFormat;
    typedFormat.setForeground(Theme::primary());
    QTextCharFormat ghostFormat;
    ghostFormat.setForeground(Theme::opacity(Theme::secondary(), ghostAlpha()));
    layout->setFormats({{0, int(typed.size()), typedFormat},
                        {int(typed.size()), int(caret.size()), caretFormat},
                        {int(typed.size() + caret.size()), int(shownGhost_.size()), ghostFormat}});

    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

QRectF TypingDemo::messageRect() const
{
    const qreal w = width() - 2 * messagePadding;
    const qreal h = std::max(minMessageHeight, messageLayout(w)->boundingRect().height());
    return {messagePadding, titleBarHeight() + 1 + messagePadding, w, h};
}

int TypingDemo::heightForWidth(int width) const
{
    const qreal text = messageLayout(width - 2 * messagePadding)->boundingRect().height();
    return qCeil(titleBarHeight() + 1 + 2 * messagePadding + std::max(minMessageHeight, text) + keyRowHeight());
}

QSize TypingDemo::sizeHint() const { return QSize(440, heightForWidth(440)); }

QSize TypingDemo::minimumSizeHint() const { return QSize(220, heightForWidth(220)); }

void TypingDemo::placeKey()
{
    key_->move(int(width() - barPadding - DemoKey::width), int(height() - barPadding - DemoKey::height));
}

void TypingDemo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    model_.start();
}

void TypingDemo::hideEvent(QHideEvent* event)
{
    model_.cancel();
    QWidget::hideEvent(event);
}

void TypingDemo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeKey();
}

void TypingDemo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(rect());
    Shapes::fillRoundedRect(p, card, radius, Theme::textBackground());

    // Title bar: the title centred, a plain close button (a cross) at the right end.
    const qreal bar = titleBarHeight();
    const QRectF close(card.width() - barPadding - closeBox, (bar - closeBox) / 2, closeBox, closeBox);
    Shapes::closeCross(p, close.center(), closeSize, Theme::secondary());
    p.setFont(titleFont());
    p.setPen(Theme::secondary());
    const QRectF titleArea(barPadding + closeBox, 0, card.width() - 2 * (barPadding + closeBox), bar);
    p.drawText(titleArea, Qt::AlignCenter, QStringLiteral("New Message"));

    p.fillRect(QRectF(0, bar, card.width(), 1), Theme::separator());

    const QRectF message = messageRect();
    messageLayout(message.width())->draw(&p, message.topLeft());

    Shapes::strokeRoundedRectInside(p, card, radius, Theme::opacity(Theme::primary(), 0.1), 1);
}

} // namespace moxly

#include "UI/Settings/LengthCard.h"

#include "UI/Components/ThemedLabel.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/RoundedDesign.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace moxly {

namespace {

constexpr qreal cardPadding = 14;
constexpr int cardMinimumHeight = 124;

QFont titleFont(const QWidget* w) { return RoundedDesign::adapt(w, Typography::system(14, QFont::DemiBold)); }
QFont sampleFont(const QWidget* w) { return RoundedDesign::adapt(w, Typography::system(11.5)); }

QLinearGradient brandGradient(const QRectF& r)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, Theme::indigo());
    g.setColorAt(1, Theme::violet());
    return g;
}

} // namespace

QString LengthCard::title(CompletionLength length)
{
    switch (length) {
    case CompletionLength::currentWord: return QStringLiteral("Current word only");
    case CompletionLength::short_: return QStringLiteral("Short");
    case CompletionLength::medium: return QStringLiteral("Medium");
    case CompletionLength::long_: return QStringLiteral("Long");
    }
    return {};
}

QString LengthCard::description(CompletionLength length)
{
    switch (length) {
    case CompletionLength::currentWord: return QStringLiteral("Finishes the word you're typing, never suggests the next one.");
    case CompletionLength::short_: return QStringLiteral("A few words — fastest, least distracting.");
    case CompletionLength::medium: return QStringLiteral("Up to the end of the sentence.");
    case CompletionLength::long_: return QStringLiteral("Longer phrases, sometimes a full sentence or two.");
    }
    return {};
}

QString LengthCard::sample(CompletionLength length)
{
    switch (length) {
    case CompletionLength::currentWord: return QStringLiteral("…the upd→ate");
    case CompletionLength::short_: return QStringLiteral("…I think we → should move forward");
    case CompletionLength::medium: return QStringLiteral("…I think we → should move forward with the plan.");
    case CompletionLength::long_: return QStringLiteral("…I think we → should move forward. I'll review it today.");
    }
    return {};
}

std::pair<QString, QString> LengthCard::sampleParts(const QString& sample)
{
    const QStringList pieces = sample.split(QChar(0x2192));
    return {pieces.value(0), pieces.value(1)};
}

LengthCard::LengthCard(CompletionLength length, QWidget* parent) : QAbstractButton(parent), length_(length)
{
    setCursor(Qt::PointingHandCursor);
    setText(title(length));
    auto* column = new QVBoxLayout(this);
    const QFontMetricsF titleMetrics(titleFont(this));
    column->setContentsMargins(int(cardPadding), int(cardPadding + titleMetrics.height() + 8), int(cardPadding),
                               int(cardPadding + QFontMetricsF(sampleFont(this)).height()));
    description_ = new ThemedLabel(description(length), Typography::system(11.5), Tone::secondary);
    description_->setWordWrap(true);
    description_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(description_);
    column->addStretch(1);
    setMinimumHeight(cardMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void LengthCard::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

QSize LengthCard::sizeHint() const { return {200, cardMinimumHeight}; }

void LengthCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const qreal inset = selected_ ? 0.75 : 0.5;
    QPainterPath shape;
    shape.addRoundedRect(r.adjusted(inset, inset, -inset, -inset), 14, 14);
    p.fillPath(shape, selected_ ? Theme::opacity(Theme::indigo(), 0.1) : Theme::opacity(Theme::primary(), 0.045));
    if (selected_)
        p.setPen(QPen(QBrush(brandGradient(r)), 1.5));
    else
        p.setPen(QPen(Theme::opacity(Theme::primary(), 0.08), 1));
    p.drawPath(shape);

    // Title and check mark.
    const QFontMetricsF tm(titleFont(this));
    p.setFont(titleFont(this));
    p.setPen(Theme::primary());
    p.drawText(QRectF(cardPadding, cardPadding, r.width() - 2 * cardPadding - 20, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
    const QPointF mark(r.width() - cardPadding - 8, cardPadding + tm.height() / 2);
    if (selected_)
        SymbolIcon::paintAt(p, mark, 14, QStringLiteral("checkmark.circle.fill"),
                            QBrush(brandGradient(QRectF(mark - QPointF(8, 8), QSizeF(16, 16)))));
    else
        SymbolIcon::paintAt(p, mark, 14, QStringLiteral("circle"), Theme::opacity(Theme::secondary(), 0.5));

    // Sample: the typed part, then the suggestion in grey, on one line.
    const auto [typed, suggestion] = sampleParts(sample(length_));
    const QFontMetricsF sm(sampleFont(this));
    p.setFont(sampleFont(this));
    const qreal baseline = r.height() - cardPadding - sm.descent();
    const qreal room = r.width() - 2 * cardPadding;
    const QString typedShown = sm.elidedText(typed, Qt::ElideRight, room);
    p.setPen(Theme::primary());
    p.drawText(QPointF(cardPadding, baseline), typedShown);
    const qreal x = cardPadding + sm.horizontalAdvance(typedShown);
    p.setPen(Theme::opacity(Theme::secondary(), 0.75));
    p.drawText(QPointF(x, baseline), sm.elidedText(suggestion, Qt::ElideRight, std::max<qreal>(0, room - (x - cardPadding))));
}

} // namespace moxly

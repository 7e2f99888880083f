#include "UI/Components/ThemedLabel.h"

#include "UI/Design/Theme.h"

#include <QEvent>

namespace moxly {

ThemedLabel::ThemedLabel(const QString& text, const QFont& font, Tone tone, qreal opacity, QWidget* parent)
    : QLabel(text, parent), tone_(tone), opacity_(opacity)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    // The colour is set on WindowText; without this a label inside a button would take the
    // button's role (ButtonText) and draw in the palette's plain text colour.
    setForegroundRole(QPalette::WindowText);
    applyColor();
}

void ThemedLabel::setTone(Tone tone, qreal opacity)
{
    tone_ = tone;
    opacity_ = opacity;
    fixed_.reset();
    applyColor();
}

void ThemedLabel::setColor(const QColor& color)
{
    fixed_ = color;
    applyColor();
}

QColor ThemedLabel::toneColor(Tone tone, qreal opacity)
{
    switch (tone) {
    case Tone::primary: return Theme::opacity(Theme::primary(), opacity);
    case Tone::secondary: return Theme::opacity(Theme::secondary(), opacity);
    // As text, the tertiary tone and the status colours are made legible (the tertiary tone then
    // reads much as the secondary one: text can be no fainter).
    case Tone::tertiary: return Theme::opacity(Theme::legible(Theme::tertiary()), opacity);
    case Tone::accent: return Theme::opacity(Theme::accentInk(), opacity);
    case Tone::good: return Theme::opacity(Theme::legible(Theme::good()), opacity);
    case Tone::warn: return Theme::opacity(Theme::legible(Theme::warn()), opacity);
    case Tone::bad: return Theme::opacity(Theme::legible(Theme::bad()), opacity);
    }
    return Theme::primary();
}

QColor ThemedLabel::color() const { return fixed_ ? *fixed_ : toneColor(tone_, opacity_); }

void ThemedLabel::applyColor()
{
    applying_ = true;
    QPalette p = palette();
    const QColor c = color();
    p.setColor(QPalette::Active, QPalette::WindowText, c);
    p.setColor(QPalette::Inactive, QPalette::WindowText, c);
    p.setColor(QPalette::Disabled, QPalette::WindowText, Theme::opacity(c, 0.5));
    setPalette(p);
    applying_ = false;
}

void ThemedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !applying_)
        applyColor();
}

} // namespace moxly

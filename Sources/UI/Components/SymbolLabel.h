#pragma once
// A symbol and a line of text side by side in one colour (a tone of the label colour or a fixed
// colour), the symbol as tall as the text's point size, 6 points before the text. reveal (0…1)
// draws the whole label scaled about its centre and faded in by that share, for labels that grow
// in and out.
//
//     auto* note = new SymbolLabel("lock.fill", "Nothing is saved.", Typography::system(12.5));
//     granted->setTone(Tone::good);
#include "UI/Components/ThemedLabel.h"

#include <QFont>
#include <QWidget>
#include <optional>

namespace moxly {

class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString& symbol, const QString& text, const QFont& font, Tone tone = Tone::secondary,
                QWidget* parent = nullptr);

    void setColor(const QColor& color);
    // A tone instead of a fixed colour.
    void setTone(Tone tone);
    void setReveal(double reveal);
    double reveal() const { return reveal_; }
    QString symbol() const { return symbol_; }
    QString text() const { return text_; }
    // The colour the label is drawn in now.
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The symbol's square: as tall as the font's size in design points.
    qreal symbolSide() const;

    QString symbol_;
    QString text_;
    Tone tone_;
    std::optional<QColor> fixed_;
    double reveal_ = 1;
};

} // namespace moxly

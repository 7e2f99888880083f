#pragma once
// A borderless button: a symbol, and optionally a line of text 6 after it, in a tone of the
// current appearance (secondary unless told), so it stays legible when the appearance changes
// while it is shown. Fainter while held down or disabled; a capsule ring while it has the
// keyboard focus. A QToolButton, so a menu can hang from it (setMenu, InstantPopup).
//
//     auto* trash = new SymbolButton("trash", 14);
//     auto* add = new SymbolButton("plus.circle.fill", 12.5, Tone::accent);
//     add->setText("Add Running App");
//     add->setFont(Typography::system(12.5, QFont::Medium));
#include "UI/Components/ThemedLabel.h"

#include <QToolButton>

namespace moxly {

class SymbolButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr qreal defaultPadding = 4;
    static constexpr qreal gap = 6;

    SymbolButton(const QString& symbol, qreal pointSize, Tone tone = Tone::secondary, QWidget* parent = nullptr);

    // The room around symbol and text (4 unless set).
    void setPadding(qreal padding);
    QString symbol() const { return symbol_; }
    Tone tone() const { return tone_; }
    // The colour symbol and text are drawn in now.
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal symbolSide() const;

    QString symbol_;
    qreal pointSize_;
    Tone tone_;
    qreal padding_ = defaultPadding;
};

} // namespace moxly

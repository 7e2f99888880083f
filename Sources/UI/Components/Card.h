#pragma once
// A rounded card (radius 22) holding a column of views: a translucent white fill, a 1.5 border
// inside its edge and a soft shadow beneath (drawn outside the card, which takes no extra room).
//
//     auto* card = new Card(0);
//     card->addWidget(row1);
//     card->addWidget(new RowDivider);
//     card->addWidget(row2);
#include "UI/Design/Shadow.h"
#include "UI/Design/Theme.h"

#include <QVBoxLayout>
#include <QWidget>

namespace moxly {

class Card : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 22;
    static constexpr qreal borderWidth = 1.5;

    struct Look {
        QColor fill;
        QColor border;
        ShadowStyle shadow;
    };
    // Dark: white 0.07 fill, white 0.10 border, black 0.25 shadow; light: white 0.92 fill,
    // biscuit 0.55 border, bark 0.08 shadow; shadow blur 12, 5 down.
    static Look look(ColorScheme scheme);

    explicit Card(qreal padding = 16, QWidget* parent = nullptr);

    // The column (spacing 0, margins = padding).
    QVBoxLayout* column() const { return column_; }
    void addWidget(QWidget* widget, int stretch = 0) { column_->addWidget(widget, stretch); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

} // namespace moxly

#pragma once
// A statistic on a small card: a tile with the symbol, the value large (rounded bold 22) above
// its title (11.5, secondary, one line).
#include "UI/Components/Card.h"

namespace moxly {

class ThemedLabel;

class StatTile : public Card {
    Q_OBJECT
public:
    StatTile(const QString& title, const QString& value, const QString& symbol, const QColor& tint,
             QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;
    QString title() const;

private:
    ThemedLabel* value_;
    ThemedLabel* title_;
};

} // namespace moxly

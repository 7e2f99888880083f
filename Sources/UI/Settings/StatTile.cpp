#include "UI/Settings/StatTile.h"

#include "UI/Components/IconTile.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace moxly {

StatTile::StatTile(const QString& title, const QString& value, const QString& symbol, const QColor& tint, QWidget* parent)
    : Card(14, parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new IconTile(symbol, tint, 34));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    const QFont big = Typography::rounded(22, QFont::Bold);
    value_ = new ThemedLabel(value, big);
    title_ = new ThemedLabel(title, Typography::system(11.5), Tone::secondary);
    texts->addWidget(value_);
    texts->addWidget(title_);
    row->addLayout(texts);
    row->addStretch(1);
    column()->addLayout(row);
}

void StatTile::setValue(const QString& value) { Refresh::setText(value_, value); }

QString StatTile::value() const { return value_->text(); }

QString StatTile::title() const { return title_->text(); }

} // namespace moxly

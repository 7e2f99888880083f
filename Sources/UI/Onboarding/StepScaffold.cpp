#include "UI/Onboarding/StepScaffold.h"

#include "UI/Components/IconTile.h"
#include "UI/Components/Mascot.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Typography.h"
#include "UI/Onboarding/CappedWidth.h"

#include <QVBoxLayout>

namespace moxly {

namespace {
constexpr int tileSize = 68, mascotSize = 40, mascotRight = 34, mascotDown = 8;
} // namespace

StepScaffold::StepScaffold(const UiServices& ui, const QString& symbol, const QColor& tint, const QString& title,
                           const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(40, 44, 40, 0);
    column_->setSpacing(0);

    // The badge takes the tile's room; the mascot sits on the tile's lower right corner and sticks
    // out beyond it, so its box is widened on both sides (to stay centred) and lowered.
    auto* badge = new QWidget;
    badge->setFixedSize(tileSize + 2 * mascotRight, tileSize + mascotDown);
    tile_ = new IconTile(symbol, tint, tileSize, badge);
    tile_->move(mascotRight, 0);
    auto* mascot = new Mascot(ui, mascotSize, false, badge);
    mascot->move(mascotRight + tileSize - mascotSize + mascotRight, tileSize - mascotSize + mascotDown);
    column_->addWidget(badge, 0, Qt::AlignHCenter);
    column_->addSpacing(18 - mascotDown);

    auto* heading = new QWidget;
    auto* headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(50, 0, 50, 0);
    headingColumn->setSpacing(6);
    title_ = new ThemedLabel(title, Typography::rounded(28, QFont::Black));
    title_->setAlignment(Qt::AlignHCenter);
    subtitle_ = new ThemedLabel(subtitle, Typography::system(15), Tone::secondary);
    subtitle_->setAlignment(Qt::AlignHCenter);
    subtitle_->setWordWrap(true);
    headingColumn->addWidget(title_);
    headingColumn->addWidget(subtitle_);
    column_->addWidget(heading);
    column_->addStretch(1);
}

void StepScaffold::setSubtitle(const QString& subtitle) { Refresh::setText(subtitle_, subtitle); }

QVBoxLayout* StepScaffold::content(int spacing, int maxWidth, int top)
{
    auto* box = new QWidget;
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(spacing);
    inner->setAlignment(Qt::AlignTop);
    // Before the closing stretch; as wide as the page allows up to maxWidth, centred.
    column_->insertSpacing(column_->count() - 1, 18 + top);
    if (maxWidth > 0)
        column_->insertWidget(column_->count() - 1, new CappedWidth(box, maxWidth), 0, Qt::AlignHCenter);
    else
        column_->insertWidget(column_->count() - 1, box);
    return inner;
}

} // namespace moxly

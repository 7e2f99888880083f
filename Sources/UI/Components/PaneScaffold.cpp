#include "UI/Components/PaneScaffold.h"

#include "UI/Components/Mascot.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Typography.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace moxly {

PaneScaffold::PaneScaffold(const UiServices& services, const QString& title, const QString& subtitle, bool mascot,
                           QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    // The full width, the page centred in it.
    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(canvas);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* centring = new QHBoxLayout;
    outer->addLayout(centring);
    outer->addStretch(1); // extra height goes below the page
    centring->setSpacing(0);
    page_ = new QWidget;
    page_->setMaximumWidth(maxWidth);
    page_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(0);
    centring->addWidget(page_, 1000);
    centring->addStretch(0);

    column_ = new QVBoxLayout(page_);
    column_->setContentsMargins(28, 26, 28, 32);
    column_->setSpacing(18);

    header_ = new QWidget;
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 4);
    headerRow->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    title_ = new ThemedLabel(title, Typography::rounded(32, QFont::Black));
    subtitle_ = new ThemedLabel(subtitle, Typography::rounded(14, QFont::Medium), Tone::secondary);
    subtitle_->setWordWrap(true);
    subtitle_->setVisible(!subtitle.isEmpty());
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    headerRow->addLayout(titles, 1);
    headerRow->setAlignment(titles, Qt::AlignVCenter);
    headerRow->addSpacing(8);
    if (mascot) {
        mascot_ = new Mascot(services, 72, true);
        headerRow->addWidget(mascot_, 0, Qt::AlignVCenter);
    }
    column_->addWidget(header_);

    setWidget(canvas);
    canvas->setAutoFillBackground(false); // setWidget turns it on; the window's background shows through
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void PaneScaffold::addContent(QWidget* widget) { column_->addWidget(widget); }

void PaneScaffold::setTitle(const QString& title)
{
    if (title_->text() != title)
        title_->setText(title);
}

void PaneScaffold::setSubtitle(const QString& subtitle)
{
    if (subtitle_->text() != subtitle)
        subtitle_->setText(subtitle);
    if (subtitle_->isHidden() != subtitle.isEmpty())
        subtitle_->setVisible(!subtitle.isEmpty());
}

} // namespace moxly

#include "UI/Settings/Sidebar.h"

#include "Core/Update/UpdateState.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/IconTile.h"
#include "UI/Components/Mascot.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsServices.h"
#include "UI/Settings/StatusChip.h"
#include "UI/Settings/UpdateFeed.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace moxly {

namespace {

constexpr qreal tileSize = 24;

QFont rowFont(bool selected) { return Typography::rounded(13, selected ? QFont::Bold : QFont::Medium); }

} // namespace

SidebarRow::SidebarRow(SettingsPane pane, QWidget* parent) : QAbstractButton(parent), pane_(pane)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // The text doubles "&": a title's "&" is a character, not the mark of a mnemonic key.
    setText(QString(SettingsPanes::title(pane)).replace(u'&', QStringLiteral("&&")));
    auto* tile = new IconTile(SettingsPanes::symbol(pane), SettingsPanes::tint(pane), tileSize, this);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile->move(10, 6);
    tile->resize(tile->sizeHint());
}

QSize SidebarRow::sizeHint() const { return {Sidebar::width - 20, int(tileSize) + 12}; }

void SidebarRow::setLook(bool selected, bool hovered)
{
    if (selected == selected_ && hovered == hovered_)
        return;
    selected_ = selected;
    hovered_ = hovered;
    update();
}

void SidebarRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    emit entered(pane_);
}

void SidebarRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    emit left(pane_);
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    if (selected_ || hovered_) {
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(capsule, selected_ ? Theme::opacity(Theme::indigo(), 0.16) : Theme::opacity(Theme::biscuit(), 0.22));
    }
    const QFont font = rowFont(selected_);
    p.setFont(font);
    p.setPen(Theme::primary());
    const qreal x = 10 + tileSize + 10;
    p.drawText(QRectF(x, 0, r.width() - x - 30, r.height()), Qt::AlignVCenter | Qt::AlignLeft, SettingsPanes::title(pane_));
    if (selected_) {
        SymbolIcon::paintAt(p, QPointF(r.width() - 16, r.height() / 2), 11, QStringLiteral("pawprint.fill"),
                            Theme::biscuit());
    }
}

Sidebar::Sidebar(const SettingsServices& services, QWidget* parent) : QWidget(parent), services_(services)
{
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 46, 18, 18);
    header->setSpacing(11);
    header->addWidget(new Mascot(*services.ui, 46, true));
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(new ThemedLabel(QStringLiteral("Moxly"), Typography::rounded(19, QFont::Black)));
    names->addWidget(new ThemedLabel(QStringLiteral("v") + services.updates->currentVersion(),
                                     Typography::system(11, QFont::Medium), Tone::secondary));
    header->addLayout(names);
    header->addStretch(1);
    column->addLayout(header);

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(10, 0, 10, 0);
    rows->setSpacing(2);
    for (SettingsPane pane : SettingsPanes::all()) {
        auto* row = new SidebarRow(pane);
        connect(row, &QAbstractButton::clicked, this, [this, pane] { services_.model->setPane(pane); });
        connect(row, &SidebarRow::entered, this, &Sidebar::rowEntered);
        connect(row, &SidebarRow::left, this, &Sidebar::rowLeft);
        rows_ << row;
        rows->addWidget(row);
    }
    column->addLayout(rows);
    column->addStretch(1);

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(14, 14, 14, 14);
    footer->setSpacing(8);
    update_ = new BrandButton(QString(), true);
    connect(update_, &QAbstractButton::clicked, this, [this] { services_.updates->installNow(); });
    footer->addWidget(update_);
    chip_ = new StatusChip(services);
    footer->addWidget(chip_);
    column->addLayout(footer);

    connect(services.model, &SettingsModel::paneChanged, this, [this] { restyle(); });
    connect(services.updates, &UpdateFeed::stateChanged, this, [this] { showUpdate(); });
    restyle();
    showUpdate();
}

void Sidebar::rowEntered(SettingsPane pane)
{
    hover_ = pane;
    restyle();
}

void Sidebar::rowLeft(SettingsPane pane)
{
    if (hover_ == pane)
        hover_.reset();
    restyle();
}

void Sidebar::restyle()
{
    for (SidebarRow* row : rows_)
        row->setLook(row->pane() == services_.model->pane(), hover_ == row->pane());
}

void Sidebar::showUpdate()
{
    const UpdateState state = services_.updates->state();
    const bool ready = state.kind() == UpdateState::Kind::ready;
    if (ready)
        update_->setText(QStringLiteral("Update to ") + state.version());
    update_->setVisible(ready);
}

void Sidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::opacity(Theme::biscuit(), 0.08));
}

} // namespace moxly

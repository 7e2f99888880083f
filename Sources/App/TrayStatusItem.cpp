#include "App/TrayStatusItem.h"

#include "App/ClosureMenuItem.h"
#include "UI/Design/Appearance.h"
#include "UI/Design/Assets.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"
#include "UI/Menu/MenuHeaderView.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWidgetAction>

namespace moxly {

const QString TrayStatusItem::noTrayMessage =
    QStringLiteral("Moxly: the desktop shows no system tray, so there is no status icon; start Moxly again to open its settings");

namespace {

const QString menuBarIcon = QStringLiteral("MenuBarIcon");

// The image in one colour at an opacity (a template image: only its shape counts).
QImage tinted(QImage image, const QColor& color, qreal opacity)
{
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), Theme::opacity(color, opacity));
    return image;
}

} // namespace

TrayStatusItem::TrayStatusItem(Source source, QObject* parent)
    : QObject(parent), source_(std::move(source)), menu_(std::make_unique<QMenu>()),
      tray_(std::make_unique<QSystemTrayIcon>())
{
    menu_->setObjectName(QStringLiteral("statusMenu"));
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayStatusItem::menuNeedsUpdate);
    tray_->setContextMenu(menu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The context menu opens on its own; a plain click opens the same menu.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            menu_->popup(QCursor::pos());
    });
    // The icon is drawn in the text colour of the appearance.
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        drawn_ = false;
        update();
    });
    hasHost_ = QSystemTrayIcon::isSystemTrayAvailable();
    if (!hasHost_)
        qWarning().noquote() << noTrayMessage;
    update();
}

TrayStatusItem::~TrayStatusItem()
{
    // The tray icon refers to the menu: it goes first.
    tray_.reset();
    menu_.reset();
}

void TrayStatusItem::update()
{
    const StatusIcon look = source_.look ? source_.look() : StatusIcon{};
    if (drawn_ && look == look_)
        return;
    drawn_ = true;
    look_ = look;
    tray_->setIcon(iconFor(look_, Theme::primary()));
    tray_->setToolTip(tooltipFor(look_));
    // Hidden, never destroyed. Without a host the icon is never shown: Qt's stand-in tray would
    // only complain.
    tray_->setVisible(look_.visible && hasHost_);
}

void TrayStatusItem::menuNeedsUpdate() { fill(*menu_, source_.entries ? source_.entries() : std::vector<StatusMenuEntry>{}); }

QIcon TrayStatusItem::iconFor(const StatusIcon& look, const QColor& color)
{
    const qreal opacity = look.dimmed ? dimmedOpacity : 1.0;
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        const int side = qRound(iconSide * dpr);
        QImage image = BundleAssets::shared().image(menuBarIcon, {side, side});
        if (!image.isNull())
            image = tinted(image, color, opacity);
        else
            image = SymbolIcon::image(look.symbol, iconSide, Theme::opacity(color, opacity), dpr);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QString TrayStatusItem::tooltipFor(const StatusIcon& look) { return QStringLiteral("Moxly") + look.title; }

void TrayStatusItem::fill(QMenu& menu, const std::vector<StatusMenuEntry>& entries)
{
    // Items of the previous opening go with it.
    for (QAction* old : menu.actions()) {
        menu.removeAction(old);
        if (QMenu* sub = old->menu())
            sub->deleteLater();   // takes its own item along
        else if (old->parent() == &menu)
            old->deleteLater();
    }
    // The application's palette of the moment: a menu that stayed hidden while the appearance
    // changed may not have taken the new one yet.
    const QColor ink = QApplication::palette(&menu).color(QPalette::Text);
    for (const StatusMenuEntry& e : entries) {
        switch (e.kind) {
        case StatusMenuEntry::Kind::header: {
            auto* header = new QWidgetAction(&menu);
            header->setText(e.title);
            header->setIcon(MenuHeaderView::dotIcon(e.title));
            header->setDefaultWidget(MenuHeaderView::make(e.title, e.words, e.minutes));
            header->setEnabled(false);
            menu.addAction(header);
            break;
        }
        case StatusMenuEntry::Kind::separator:
            menu.addSeparator();
            break;
        case StatusMenuEntry::Kind::action: {
            auto* item = new ClosureMenuItem(e.title, e.handler, &menu);
            if (!e.symbol.isEmpty())
                item->setIcon(SymbolIcon::icon(e.symbol, ink, 13));
            if (!e.tooltip.isEmpty())
                item->setToolTip(e.tooltip);
            if (!e.key.isEmpty()) {
                // Shown beside the title; the windows have their own commands for these keys.
                item->setShortcut(QKeySequence(e.key, QKeySequence::PortableText));
                item->setShortcutContext(Qt::WidgetShortcut);
            }
            menu.addAction(item);
            break;
        }
        case StatusMenuEntry::Kind::submenu: {
            auto* sub = new QMenu(e.title, &menu);
            if (!e.symbol.isEmpty())
                sub->setIcon(SymbolIcon::icon(e.symbol, ink, 13));
            fill(*sub, e.submenu);
            menu.addMenu(sub);
            break;
        }
        }
    }
    menu.setToolTipsVisible(true);
}

} // namespace moxly

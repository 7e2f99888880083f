#pragma once
// The status item in the desktop's system tray: an icon (with today's word count in its tooltip
// when asked for) and one menu, emptied and filled again from the entries each time it is about
// to open; a left click on the icon opens it too.
//
// Tray hosts that speak StatusNotifierItem export the menu over D-Bus and show only each item's
// text and icon, so the header is a QWidgetAction whose own text and icon are the state line and
// its dot, with the drawn header as its widget for hosts that show real menus. Without a tray
// host when the item is created, the item still exists but is never shown: one line says so and
// the program runs on (a second start of the program opens the settings window).
//
// Main thread only.
#include "App/StatusIcon.h"
#include "App/StatusMenuModel.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace moxly {

class TrayStatusItem : public QObject {
    Q_OBJECT
public:
    static constexpr int iconSide = 18;
    static constexpr qreal dimmedOpacity = 0.4;

    struct Source {
        std::function<StatusIcon()> look;
        std::function<std::vector<StatusMenuEntry>()> entries;
    };

    // Creates the tray icon and its menu and draws the icon once.
    explicit TrayStatusItem(Source source, QObject* parent = nullptr);
    ~TrayStatusItem() override;

    // Redraws icon, dimming, visibility and tooltip from the source.
    void update();
    // Empties the menu and fills it from the source (done before every opening).
    void menuNeedsUpdate();

    QMenu& menu() { return *menu_; }
    QSystemTrayIcon& tray() { return *tray_; }
    const StatusIcon& look() const { return look_; }
    // Whether the desktop had a tray host when the item was created.
    bool hasHost() const { return hasHost_; }

    // Replaces a menu's contents with the entries.
    static void fill(QMenu& menu, const std::vector<StatusMenuEntry>& entries);
    // The icon for a look: the application's own "MenuBarIcon" image when there is one, else its
    // symbol, in one colour and at reduced opacity while not active (trays show no disabled
    // state).
    static QIcon iconFor(const StatusIcon& look, const QColor& color);
    // "Moxly" followed by the title (the tray has no room for text of its own).
    static QString tooltipFor(const StatusIcon& look);
    // The tray's line when the desktop has no tray host.
    static const QString noTrayMessage;

private:
    Source source_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    StatusIcon look_;
    bool drawn_ = false;
    bool hasHost_ = false;
};

} // namespace moxly

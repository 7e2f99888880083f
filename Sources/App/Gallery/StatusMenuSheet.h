#pragma once
// The whole status menu as a picture: the menu filled from its entries as the tray item fills it
// before every opening (TrayStatusItem::fill), with the pause row highlighted and its submenu
// open beside it, on the window background. The menus are filled again each time the sheet is
// shown, as they are each time the real one opens, so their symbols are in the appearance of
// that moment.
//
//     auto* sheet = new StatusMenuSheet(StatusMenuSheet::sampleInputs());
#include "App/StatusInputs.h"

#include <QWidget>
#include <memory>

class QMenu;

namespace moxly {

class Gallery;

class StatusMenuSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 16;
    // How far the submenu's left edge lies inside the main menu, as desktops overlap them.
    static constexpr int overlap = 4;

    explicit StatusMenuSheet(StatusInputs inputs, QWidget* parent = nullptr);
    ~StatusMenuSheet() override;

    // Working in a browser with a web site, trusted, an engine ready, some words today.
    static StatusInputs sampleInputs();

    QMenu& menu() const { return *menu_; }
    // The pause submenu (null when the menu has none, as while paused).
    QMenu* pauseMenu() const;
    // Where each menu is drawn in the sheet.
    QRect menuRect() const;
    QRect pauseMenuRect() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refill();

    StatusInputs inputs_;
    std::unique_ptr<QMenu> menu_;
};

// Adds "Menu/Status" (the sheet above) to a gallery.
void registerStatusMenuGallery(Gallery& gallery);

} // namespace moxly

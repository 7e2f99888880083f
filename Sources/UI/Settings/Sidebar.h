#pragma once
// The settings window's sidebar: the rocking mascot with the name and version, one row per pane
// (the selected one highlighted and marked with a paw, the one under the pointer lit), and at the
// foot the "Update to …" button (only while an update is staged) above the status chip.
#include "UI/Settings/SettingsPane.h"

#include <QAbstractButton>
#include <QList>
#include <optional>

namespace moxly {

class BrandButton;
class StatusChip;
struct SettingsServices;

// One pane's row: tile, title (bold when selected) and, when selected, a paw; a capsule behind.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    SidebarRow(SettingsPane pane, QWidget* parent = nullptr);
    SettingsPane pane() const { return pane_; }
    void setLook(bool selected, bool hovered);
    bool isSelectedRow() const { return selected_; }
    bool isHoveredRow() const { return hovered_; }
    QSize sizeHint() const override;

signals:
    void entered(moxly::SettingsPane pane);
    void left(moxly::SettingsPane pane);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SettingsPane pane_;
    bool selected_ = false;
    bool hovered_ = false;
};

class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 224;

    explicit Sidebar(const SettingsServices& services, QWidget* parent = nullptr);

    std::optional<SettingsPane> hover() const { return hover_; }
    // The pointer entered or left a row. Leaving clears the hover only when it still names that
    // row: with a quick move, the next row's enter may arrive first.
    void rowEntered(SettingsPane pane);
    void rowLeft(SettingsPane pane);

    SidebarRow* row(SettingsPane pane) const { return rows_.value(int(pane)); }
    BrandButton* updateButton() const { return update_; }
    StatusChip* chip() const { return chip_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    void showUpdate();

    const SettingsServices& services_;
    std::optional<SettingsPane> hover_;
    QList<SidebarRow*> rows_;
    BrandButton* update_;
    StatusChip* chip_;
};

} // namespace moxly

#pragma once
// One row of a settings card: a 32-point icon tile, the title (medium 13.5) with an optional
// subtitle below it (12, secondary, wrapping), room to breathe, then a trailing control.
// Padding 16 left and right, 12 top and bottom; everything vertically centred. The title is the
// accessible name of the trailing controls that have none of their own (a switch, a slider).
//
//     auto* row = new SettingRow("folder.fill", Theme::warn(), "Models folder", path, revealButton);
//     row->setSubtitle(std::nullopt);   // the title alone, centred against the tile
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class QHBoxLayout;

namespace moxly {

class IconTile;
class ThemedLabel;

class SettingRow : public QWidget {
    Q_OBJECT
public:
    SettingRow(const QString& symbol, const QColor& tint, const QString& title, std::optional<QString> subtitle,
               QWidget* trailing, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // No subtitle (nothing) hides the line entirely.
    void setSubtitle(const std::optional<QString>& subtitle);
    // Replaces the trailing view (the old one is deleted); nullptr leaves the place empty.
    void setTrailing(QWidget* trailing);

    IconTile* tile() const { return tile_; }
    ThemedLabel* titleLabel() const { return title_; }
    ThemedLabel* subtitleLabel() const { return subtitle_; }
    QWidget* trailing() const { return trailing_; }

private:
    IconTile* tile_;
    ThemedLabel* title_;
    ThemedLabel* subtitle_;
    QWidget* trailing_ = nullptr;
    QHBoxLayout* row_;
    QString named_;   // the title the trailing controls were last named after

    // Names the trailing controls without a name or text of their own after the title, as a
    // screen reader announces them.
    void nameControls();
};

} // namespace moxly

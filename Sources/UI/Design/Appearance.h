#pragma once
// Whether the windows are drawn light or dark.
//
// The desktop's choice comes from the XDG desktop portal (setting "color-scheme" of the namespace
// "org.freedesktop.appearance", read once at start and followed through SettingChanged); without a
// portal answer the lightness of the platform palette's window colour decides. An override (tests,
// the screenshot gallery) wins over both. Every change also installs a matching application
// QPalette, so stock widgets follow and every widget gets a PaletteChange event and repaints:
// views simply read Appearance::current() (or the Theme colours) when they paint.
//
// Main thread only.
#include "UI/Design/Theme.h"

#include <QObject>
#include <QPalette>
#include <QDBusVariant>
#include <QVariant>
#include <optional>

namespace moxly {

class Appearance : public QObject {
    Q_OBJECT
public:
    // The application's appearance, created on first use (installs the palette, asks the portal).
    static Appearance& shared();
    // Shorthand for shared().scheme().
    static ColorScheme current();

    ColorScheme scheme() const;
    // Forces an appearance (nothing: follow the desktop again).
    void setOverride(std::optional<ColorScheme> scheme);
    std::optional<ColorScheme> override() const { return override_; }

    // The portal's value: 1 prefers dark, 2 prefers light, 0 (no preference) and anything else
    // leave the choice to the palette. Accepts the value nested in variants as the portal sends it.
    static std::optional<ColorScheme> fromPortalValue(const QVariant& value);
    // Dark when the window colour is darker than mid grey.
    static ColorScheme fromPalette(const QPalette& palette);
    // The application palette of an appearance.
    static QPalette paletteFor(ColorScheme scheme);

signals:
    void changed(moxly::ColorScheme scheme);

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    Appearance();
    void askPortal();
    void update();

    std::optional<ColorScheme> override_;
    std::optional<ColorScheme> portal_;
    ColorScheme desktopPalette_ = ColorScheme::light;
    ColorScheme applied_ = ColorScheme::light;
    bool installed_ = false;
};

} // namespace moxly

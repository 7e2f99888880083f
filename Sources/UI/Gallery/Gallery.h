#pragma once
// Every window, pane and view of the program by name, each made over fake services, so that
// scripts/screenshots.sh (moxly-screenshots DIR) can draw them all light and dark and tests can
// look at them. Each area adds its entries in its own register function, called from
// Gallery::shared().
//
//     gallery.add("Design/Card", {420, 220}, [](const UiServices& s) { return new CardSample(s); });
//
//     GalleryServices fake;
//     QImage img = Gallery::snapshot(entry->make(fake.services), entry->size, ColorScheme::dark);
#include "UI/Design/Theme.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace moxly {

struct UiServices;

class Gallery {
public:
    using Factory = std::function<QWidget*(const UiServices&)>;
    struct Entry {
        QString name;   // "Area/View", also the picture's file name (slashes become dashes)
        QSize size;     // the window size it is shown at; a side of 0 is the view's own (see grabShown)
        Factory make;
    };

    // Every entry of the program.
    static const Gallery& shared();

    void add(const QString& name, QSize size, Factory make);
    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(const QString& name) const;

    // Shows the widget offscreen at the size in the appearance (animations instant, device pixel
    // ratio 1), lets it lay out, and returns its picture. Takes ownership of the widget and
    // deletes it.
    static QImage snapshot(QWidget* widget, QSize size, ColorScheme scheme);
    // The same for a widget the caller keeps: shows it offscreen at the size in the current
    // appearance, lets it lay out and returns its picture at device pixel ratio 1. A width of 0
    // is the widget's preferred width; a height of 0 shows all of it: the height at which the
    // first scroll area in it (a settings pane) has nothing left to scroll, or else its
    // preferred height.
    static QImage grabShown(QWidget& widget, QSize size);
    // The height at which the widget, at its present width, shows all its content.
    static int wholeHeight(QWidget& widget);

private:
    std::vector<Entry> entries_;
};

// The design system's entries (Design/…).
void registerDesignGallery(Gallery& gallery);
// The model offer card and the model action button (Models/…).
void registerModelsGallery(Gallery& gallery);
// The ghost text, the fix card and the notice (Overlays/…).
void registerOverlayGallery(Gallery& gallery);
// The status menu's entries (Menu/…).
void registerMenuGallery(Gallery& gallery);
// The onboarding window on each step, and the looks of its pages (Onboarding/…).
void registerOnboardingGallery(Gallery& gallery);
// The settings window on each pane, and each pane alone (Settings/…).
void registerSettingsGallery(Gallery& gallery);
// The practice window and the typing demo (Practice/…).
void registerPracticeGallery(Gallery& gallery);

} // namespace moxly

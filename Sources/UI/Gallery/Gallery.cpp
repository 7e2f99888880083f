#include "UI/Gallery/Gallery.h"

#include "UI/Design/Appearance.h"
#include "UI/Design/Motion.h"
#include "UI/Design/Typography.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <memory>

namespace moxly {

const Gallery& Gallery::shared()
{
    static const Gallery gallery = [] {
        Gallery g;
        registerDesignGallery(g);
        registerModelsGallery(g);
        registerOverlayGallery(g);
        registerMenuGallery(g);
        registerSettingsGallery(g);
        registerPracticeGallery(g);
        registerOnboardingGallery(g);
        return g;
    }();
    return gallery;
}

void Gallery::add(const QString& name, QSize size, Factory make) { entries_.push_back({name, size, std::move(make)}); }

const Gallery::Entry* Gallery::find(const QString& name) const
{
    for (const auto& e : entries_)
        if (e.name == name)
            return &e;
    return nullptr;
}

QImage Gallery::snapshot(QWidget* widget, QSize size, ColorScheme scheme)
{
    std::unique_ptr<QWidget> owned(widget);
    Typography::install();
    const bool wasInstant = Motion::isInstant();
    Motion::setInstant(true);
    auto& appearance = Appearance::shared();
    const auto before = appearance.override();
    appearance.setOverride(scheme);
    QImage image = grabShown(*widget, size);
    widget->hide();
    appearance.setOverride(before);
    Motion::setInstant(wasInstant);
    return image;
}

QImage Gallery::grabShown(QWidget& widget, QSize size)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    // Layouts and polish settle through posted events.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.devicePixelRatio() != 1) {
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(1);
    }
    return image;
}

} // namespace moxly

#include "UI/Gallery/Gallery.h"

#include "UI/Design/Appearance.h"
#include "UI/Design/DesignSystem.h"
#include "UI/Design/Motion.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollArea>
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
    DesignSystem::install();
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

namespace {

// Layouts and polish settle through posted events.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

int naturalHeight(QWidget& widget, int width)
{
    return widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
}

} // namespace

int Gallery::wholeHeight(QWidget& widget)
{
    auto* area = qobject_cast<QScrollArea*>(&widget);
    if (!area)
        area = widget.findChild<QScrollArea*>();
    if (!area || !area->widget())
        return naturalHeight(widget, widget.width());
    QWidget* content = area->widget();
    const int needed = std::max(naturalHeight(*content, area->viewport()->width()), content->minimumSizeHint().height());
    return widget.height() + needed - area->viewport()->height();
}

QImage Gallery::grabShown(QWidget& widget, QSize size)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    const bool naturalWidth = size.width() <= 0, whole = size.height() <= 0;
    const QSize hint = widget.sizeHint();
    widget.resize(naturalWidth ? hint.width() : size.width(), whole ? std::max(1, hint.height()) : size.height());
    widget.show();
    settle();
    // Measured again once shown (polished, in the appearance), and twice: text that wraps anew
    // at the new size may need one more step.
    for (int i = 0; (naturalWidth || whole) && i < 2; ++i) {
        const int width = naturalWidth ? widget.sizeHint().width() : size.width();
        if (width != widget.width()) {
            widget.resize(width, widget.height());
            settle();
        }
        widget.resize(width, whole ? std::max(1, wholeHeight(widget)) : size.height());
        settle();
    }
    size = widget.size();
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.devicePixelRatio() != 1) {
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(1);
    }
    return image;
}

} // namespace moxly

#include "Platform/ScreensQt.h"
#include "Platform/Linux/X11Display.h"
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace moxly {

ScreensQt::ScreensQt()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
        watch(s);
        refresh();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &ScreensQt::refresh);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &ScreensQt::refresh);
    connect(app, &QGuiApplication::focusWindowChanged, this, &ScreensQt::refresh);
    for (QScreen* s : QGuiApplication::screens())
        watch(s);
    if (QThread::currentThread() == app->thread())
        refresh();
    else
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

ScreensQt::~ScreensQt() = default;

bool ScreensQt::blendsTranslucentWindows() const
{
    // Other platforms always blend; on X11 a separate program does.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    if (!x11Opened_) {
        x11Opened_ = true;
        x11_ = X11Display::open();
    }
    return !x11_ || x11_->hasCompositingManager();
}

void ScreensQt::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &ScreensQt::refresh);
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreensQt::refresh);
}

QList<ScreenInfo> ScreensQt::convert(const QList<QtGeometry>& screens, int primary)
{
    QList<ScreenInfo> out;
    if (primary < 0 || primary >= screens.size())
        return out;
    // Qt's rectangles are inclusive integer rectangles; AppKit's are x, y, width, height with y
    // measured upwards from the bottom of the primary screen.
    const QRect p = screens[primary].geometry;
    auto toCocoa = [&](const QRect& r) {
        return QRectF(r.x() - p.x(), double(p.y() + p.height()) - (r.y() + r.height()), r.width(), r.height());
    };
    out.append({toCocoa(screens[primary].geometry), toCocoa(screens[primary].available)});
    for (int i = 0; i < screens.size(); ++i) {
        if (i != primary)
            out.append({toCocoa(screens[i].geometry), toCocoa(screens[i].available)});
    }
    return out;
}

void ScreensQt::refresh()
{
    const QList<QScreen*> all = QGuiApplication::screens();
    QList<QtGeometry> geometries;
    int primary = -1;
    int focused = -1;
    QScreen* focusScreen = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->screen() : nullptr;
    for (int i = 0; i < all.size(); ++i) {
        geometries.append({all[i]->geometry(), all[i]->availableGeometry()});
        if (all[i] == QGuiApplication::primaryScreen())
            primary = i;
        if (all[i] == focusScreen)
            focused = i;
    }
    if (primary < 0 && !all.isEmpty())
        primary = 0;
    QList<ScreenInfo> list = convert(geometries, primary);
    // Position of the focused screen in the converted list (the primary moved to the front).
    int main = list.isEmpty() ? -1 : 0;
    if (focused >= 0 && focused != primary)
        main = focused < primary ? focused + 1 : focused;
    std::lock_guard lock(mutex_);
    screens_ = std::move(list);
    mainIndex_ = main;
}

QList<ScreenInfo> ScreensQt::screens() const
{
    std::lock_guard lock(mutex_);
    return screens_;
}

std::optional<ScreenInfo> ScreensQt::mainScreen() const
{
    std::lock_guard lock(mutex_);
    if (mainIndex_ < 0 || mainIndex_ >= screens_.size())
        return std::nullopt;
    return screens_[mainIndex_];
}

} // namespace moxly

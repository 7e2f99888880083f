#pragma once
// The screens of a Qt application. The list is read on the main thread, when the screens or their
// geometry change, and kept in a cache that any thread may read.
#include "Platform/Screens.h"
#include <QObject>
#include <QRect>
#include <memory>
#include <mutex>

class QScreen;

namespace moxly {

class X11Display;

class ScreensQt final : public QObject, public Screens {
    Q_OBJECT
public:
    // Must be created on the main thread, after the application object.
    ScreensQt();
    ~ScreensQt() override;

    QList<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;
    bool blendsTranslucentWindows() const override;

    // One Qt screen: its geometry and available geometry in Qt's coordinates (origin at the upper
    // left of the virtual desktop, y downwards).
    struct QtGeometry {
        QRect geometry;
        QRect available;
    };
    // Converts Qt screens to the screen list: the primary (index `primary`) first, then the others in
    // their order, each in AppKit coordinates relative to the primary screen.
    static QList<ScreenInfo> convert(const QList<QtGeometry>& screens, int primary);

private:
    void refresh();
    void watch(QScreen* screen);

    // The X server's connection for the compositing question (main thread; opened on first use).
    mutable std::unique_ptr<X11Display> x11_;
    mutable bool x11Opened_ = false;
    mutable std::mutex mutex_;
    QList<ScreenInfo> screens_;
    int mainIndex_ = -1;
};

} // namespace moxly

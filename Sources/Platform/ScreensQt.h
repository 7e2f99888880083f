#pragma once
// The screens of a Qt application. The list is read on the main thread, when the screens or their
// geometry change, and kept in a cache that any thread may read.
#include "Platform/Screens.h"
#include <QObject>
#include <QRect>
#include <mutex>

class QScreen;

namespace moxly {

class ScreensQt final : public QObject, public Screens {
    Q_OBJECT
public:
    // Must be created on the main thread, after the application object.
    ScreensQt();

    QList<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;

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

    mutable std::mutex mutex_;
    QList<ScreenInfo> screens_;
    int mainIndex_ = -1;
};

} // namespace moxly

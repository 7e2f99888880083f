#pragma once
// One top-level window of the application: its content, its size rule, the window commands
// (Ctrl+Q, Ctrl+,) and, with a hidden title bar, moving by a drag on its background (a press that the
// pointer does not carry away moves nothing). It is deleted when it closes, and says so once, as
// closing begins.
#include "App/WindowSpec.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;

namespace moxly {

class ShellWindow : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content` (an empty page when null). `quit` runs on Ctrl+Q,
    // `showSettings` on Ctrl+,.
    ShellWindow(const WindowSpec& spec, QWidget* content, std::function<void()> quit,
                std::function<void()> closing, std::function<void()> showSettings = {});

    const WindowSpec& spec() const { return spec_; }
    QWidget* content() const { return content_; }

    // The size the window's content gets: a content of a fixed size keeps it, otherwise the spec's.
    static QSize contentSize(const WindowSpec& spec, const QWidget* content);

    // Sizes and places the window inside `area` (a screen's available area), its frame counted:
    // smaller where the area is, the content then scrolling when it cannot shrink so far. Until the
    // window manager reports the frame it really draws, `frame` is a guess; once shown, a window
    // whose real frame leaves the area is placed again with it.
    void fitInto(const QRect& area, const QMargins& frame);
    // The scroll area around the content, when it scrolls.
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Hands the window to the window manager, which moves it with the pointer until the button
    // is released.
    virtual void beginSystemMove();

private:
    WindowSpec spec_;
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    std::function<void()> closing_;
    // Where a left press on the background went down, while the button is held.
    std::optional<QPoint> pressedAt_;
    // The area the window was fitted into and the frame it assumed, until the real frame is known.
    std::optional<QRect> fittedArea_;
    QMargins assumedFrame_;
    // Places the window again when the frame the window manager reports leaves the fitted area.
    void keepFrameInside();
};

} // namespace moxly

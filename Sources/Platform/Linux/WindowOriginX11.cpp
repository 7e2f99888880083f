#include "Platform/Linux/WindowOriginX11.h"
#include "Platform/Linux/X11Display.h"

namespace moxly::WindowOriginX11 {

namespace {

// The widest frame a toolkit draws around its content (shadows included).
constexpr int kMaxInset = 96;

X11Display* sharedDisplay()
{
    // Never closed: closing it at exit, after the X server has gone, would end the process with
    // Xlib's connection error.
    static X11Display* display = X11Display::open().release();
    return display;
}

struct Candidate {
    unsigned long window = 0;
    QRect frame;
    bool titled = false;
};

} // namespace

std::optional<QPoint> origin(int32_t pid, const QString& title, QSize size, X11Display* display)
{
    X11Display* x = display ? display : sharedDisplay();
    if (!x || pid <= 0)
        return std::nullopt;
    X11Display::Lock lock(*x);
    std::vector<Candidate> found;
    for (const unsigned long window : x->topLevelClients()) {
        const auto pids = x->cardinals(window, "_NET_WM_PID");
        if (pids.empty() || int32_t(pids.front()) != pid || !x->isViewable(window))
            continue;
        const auto frame = x->frame(window);
        if (!frame)
            continue;
        auto name = x->text(window, "_NET_WM_NAME");
        if (!name)
            name = x->text(window, "WM_NAME");
        found.push_back({window, *frame, !title.isEmpty() && name == title});
    }
    const auto fits = [&](const Candidate& c) {
        const int dw = c.frame.width() - size.width(), dh = c.frame.height() - size.height();
        return size.isValid() && dw >= 0 && dh >= 0 && dw <= 2 * kMaxInset && dh <= 2 * kMaxInset;
    };
    const Candidate* chosen = nullptr;
    for (const Candidate& c : found)
        if (!chosen && c.titled)
            chosen = &c;
    for (const Candidate& c : found)
        if (!chosen && fits(c))
            chosen = &c;
    if (!chosen && found.size() == 1)
        chosen = &found.front();
    if (!chosen)
        return std::nullopt;

    QPoint at = chosen->frame.topLeft();
    const auto extents = x->cardinals(chosen->window, "_GTK_FRAME_EXTENTS"); // left, right, top, bottom
    if (extents.size() == 4) {
        at += QPoint(int(extents[0]), int(extents[2]));
    } else if (fits(*chosen)) {
        at += QPoint((chosen->frame.width() - size.width()) / 2, (chosen->frame.height() - size.height()) / 2);
    }
    return at;
}

} // namespace moxly::WindowOriginX11

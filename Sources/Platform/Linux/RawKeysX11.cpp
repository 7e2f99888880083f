#include "Platform/Linux/RawKeysX11.h"
#include "Platform/Linux/X11Display.h"
#include <vector>
// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace moxly {

std::unique_ptr<RawKeysX11> RawKeysX11::open()
{
    auto display = X11Display::open();
    if (!display)
        return nullptr;
    int opcode = 0, event = 0, error = 0;
    {
        X11Display::Lock lock(*display);
        Display* d = display->raw();
        if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error))
            return nullptr;
        int major = 2, minor = 2;
        if (XIQueryVersion(d, &major, &minor) != Success || (major == 2 && minor < 1))
            return nullptr;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(d, display->root(), &mask, 1);
        XSync(d, False);
        if (lock.failed())
            return nullptr;
    }
    return std::unique_ptr<RawKeysX11>(new RawKeysX11(std::move(display), opcode));
}

RawKeysX11::RawKeysX11(std::unique_ptr<X11Display> display, int opcode)
    : display_(std::move(display)), opcode_(opcode)
{
}

RawKeysX11::~RawKeysX11() = default;

int RawKeysX11::fd() const { return ConnectionNumber(display_->raw()); }

void RawKeysX11::drain(const Handler& handler, bool sync)
{
    struct Raw {
        unsigned keycode;
        unsigned long time;
        bool pressed;
    };
    std::vector<Raw> events;
    {
        X11Display::Lock lock(*display_);
        Display* d = display_->raw();
        if (sync)
            XSync(d, False);
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type != GenericEvent || event.xcookie.extension != opcode_ || !XGetEventData(d, &event.xcookie))
                continue;
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            if (raw->evtype == XI_RawKeyPress || raw->evtype == XI_RawKeyRelease)
                events.push_back({unsigned(raw->detail), raw->time, raw->evtype == XI_RawKeyPress});
            XFreeEventData(d, &event.xcookie);
        }
    }
    for (const Raw& raw : events)
        handler(raw.keycode, raw.time, raw.pressed);
}

} // namespace moxly

#include "Platform/Events.h"

namespace moxly {

InputEvent InputEvent::keyboard(uint16_t keyCode, bool keyDown)
{
    InputEvent e;
    e.type = keyDown ? EventType::KeyDown : EventType::KeyUp;
    e.keyCode = keyCode;
    return e;
}

QString InputEvent::unicodePrefix(int maxUnits) const
{
    return unicode.left(maxUnits);
}

} // namespace moxly

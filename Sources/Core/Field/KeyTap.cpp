#include "Core/Field/KeyTap.h"
#include "Core/Field/TextInserter.h"
#include "Platform/Desktop.h"

namespace moxly {

KeyTap& KeyTap::shared()
{
    // Never destroyed, like the desktop it taps.
    static KeyTap* tap = new KeyTap(Desktop::shared().events());
    return *tap;
}

KeyTap::KeyTap(Events& events) : events_(events) {}

bool KeyTap::start()
{
    if (tap_)
        return true;
    // The tap lives no longer than this object, so the callback may hold it by address.
    tap_ = events_.createTap(eventMask, [this](EventType type, const InputEvent& event) { return handle(type, event); });
    if (!tap_)
        return false;
    tap_->setSwallowableKeys(swallowable_);
    tap_->setEnabled(true);
    return true;
}

void KeyTap::setSwallowableKeys(const QList<KeyChord>& keys)
{
    swallowable_ = keys;
    if (tap_)
        tap_->setSwallowableKeys(keys);
}

bool KeyTap::handle(EventType type, const InputEvent& event)
{
    switch (type) {
    case EventType::LeftMouseDown:
    case EventType::RightMouseDown:
        if (onMouseDown)
            onMouseDown();
        return true;
    case EventType::KeyDown:
        if (event.sourceUserData == int64_t(syntheticEventMarker) || isRecordingShortcut || !onKeyDown)
            return true;
        return onKeyDown(event.keyCode, event.flags, event.unicodePrefix(maxCharacters)) == Decision::pass;
    case EventType::TapDisabledByTimeout:
    case EventType::TapDisabledByUserInput:
        if (tap_)
            tap_->setEnabled(true);
        return true;
    default:
        return true;
    }
}

} // namespace moxly

#include "Core/Field/KeyTap.h"
#include "Core/Field/TextInserter.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Shortcut.h"
#include "Platform/Desktop.h"

namespace moxly {

KeyTap& KeyTap::shared()
{
    // Never destroyed, like the desktop it taps.
    static KeyTap* tap = new KeyTap(Desktop::shared().events(), &QtScheduler::shared());
    return *tap;
}

KeyTap::KeyTap(Events& events, Scheduler* scheduler) : events_(events), scheduler_(scheduler) {}

KeyTap::~KeyTap() { retry_.cancel(); }

bool KeyTap::start()
{
    if (tap_)
        return true;
    // The tap lives no longer than this object, so the callback may hold it by address.
    tap_ = events_.createTap(eventMask, [this](EventType type, const InputEvent& event) { return handle(type, event); });
    if (!tap_)
        return false;
    tap_->setSwallowableKeys(always_, whileShown_);
    tap_->setShownKeysHeld(overlayShown_);
    tap_->setEnabled(true);
    takeTakenKeys();
    return true;
}

void KeyTap::stop()
{
    retry_.cancel();
    tap_.reset();
}

void KeyTap::setSwallowableKeys(const QList<KeyChord>& always, const QList<KeyChord>& whileShown)
{
    always_ = always;
    whileShown_ = whileShown;
    if (!tap_)
        return;
    tap_->setSwallowableKeys(always, whileShown);
    takeTakenKeys();
}

void KeyTap::setOverlayShown(bool shown)
{
    if (overlayShown_ == shown)
        return;
    overlayShown_ = shown;
    if (!tap_)
        return;
    tap_->setShownKeysHeld(shown);
    if (shown)
        takeTakenKeys();
}

void KeyTap::setRecordingShortcut(bool recording)
{
    ++recordingChanges_;
    recordingShortcut_ = recording;
}

void KeyTap::endRecordingShortcut(std::function<void()> ended)
{
    const uint64_t change = ++recordingChanges_;
    auto end = [this, change, ended = std::move(ended)] {
        if (change == recordingChanges_)
            recordingShortcut_ = false;
        if (ended)
            ended();
    };
    if (!tap_) {
        end();
        return;
    }
    tap_->afterPendingEvents(std::move(end));
}

void KeyTap::takeTakenKeys()
{
    const QList<KeyChord> taken = tap_->takenKeys();
    if (taken != taken_) {
        for (const KeyChord& chord : taken)
            if (!taken_.contains(chord))
                Log::d([&] {
                    return QStringLiteral("shortcut ") + Shortcut::of(chord).displayString()
                        + QStringLiteral(" is taken by another program");
                });
        taken_ = taken;
        if (onTakenKeysChanged)
            onTakenKeysChanged(taken_);
    }
    if (taken_.isEmpty() || !scheduler_ || retry_.isPending())
        return;
    retry_ = scheduler_->postAfter(retryTakenMs, [this] {
        if (!tap_)
            return;
        tap_->retryTakenKeys();
        takeTakenKeys();
    });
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
        if (event.sourceUserData == int64_t(syntheticEventMarker) || recordingShortcut_)
            return true;
        if (event.reachedApplication) {
            if (onKeyObserved)
                onKeyObserved(event.keyCode, event.flags, event.unicodePrefix(maxCharacters));
            return true;
        }
        if (!onKeyDown)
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

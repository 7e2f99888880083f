#pragma once
// What the completion controller sees of the three on-screen overlays: the ghost text at the caret,
// the fix card and the short notice. The windows themselves live in the user interface
// (UI/Overlays); Core only talks to these interfaces. Main thread only.
#include "Core/Completion/Fix.h"
#include "Core/Field/TextContext.h"

#include <QString>

namespace moxly {

// The suggestion drawn as faded text after the caret, or in a small label under it when other
// text follows the caret on the line.
class GhostOverlay {
public:
    virtual ~GhostOverlay() = default;

    // True while the text is on screen (the updater also waits on it).
    virtual bool isVisible() const = 0;
    // Shows or moves the text for the snapshot; hides when the text is empty or cannot be placed.
    // fadeIn: fade in when it was hidden (a visible overlay never fades again).
    virtual void show(const QString& text, const TextContext& ctx, bool fadeIn) = 0;
    // Orders the overlay out and forgets its snapshot; the last text is kept.
    virtual void hide() = 0;
    // The user just typed (or we inserted) `typed`: show `remaining` moved right by typed's width
    // at once, ahead of the next snapshot. Does nothing while hidden or without a caret.
    virtual void consumeOptimistically(const QString& typed, const QString& remaining) = 0;
};

// The card offering one spelling, capitalization or grammar correction next to the caret.
class FixOverlay {
public:
    virtual ~FixOverlay() = default;

    virtual bool isVisible() const = 0;
    // Builds the card for the fix and places it by the snapshot's caret or field; hides when the
    // snapshot has neither.
    virtual void show(const Fix& fix, const TextContext& ctx) = 0;
    // Orders the card out at once (no fade).
    virtual void hide() = 0;
};

// A short notice on the main screen that goes away by itself; a new one replaces the one showing.
class HUD {
public:
    virtual ~HUD() = default;

    // A symbol (by name) and one line of text. Returns at once.
    virtual void show(const QString& text, const QString& symbol) = 0;
};

} // namespace moxly

#pragma once
// The script of the typing demonstration, on a Scheduler: a message is typed character by
// character, a suggestion appears after the caret, a "tab" key is pressed five times and each press
// moves the next piece of the suggestion (as the accept-word shortcut cuts it, punctuation
// included) into the message, the rest of the suggestion fades, the message is finished by hand,
// and after a pause it all starts over. Nothing real is involved: no model, no text source, no keys.
//
// The state (typed, ghost, pressed, cursorOn) is read by the view, which is told of each change.
// cancel() lets the current cycle run to its end at once (no more waiting) and begins no new one;
// destroying the model drops its pending step. Main thread only (the scheduler's thread).
#include "Support/Scheduler.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace moxly {

class TypingDemoModel {
public:
    // A whole number of milliseconds from 0 to 50, drawn anew for every typed character.
    using Random = std::function<int()>;
    enum class Change {
        typed,       // no animation
        ghost,       // shortened by a press: no animation
        ghostShown,  // the suggestion appears (ease-out, 0.12 s)
        ghostFaded,  // the suggestion is emptied and fades away
        pressed,     // the key cap springs
    };

    static const QString message;     // "Hi Kivren, thanks for sending the upd"
    static const QString suggestion;  // "ated proposal over. I'll review it today."
    static const QString ending;      // " Talk soon!"
    static const QString keyLabel;    // "tab"
    static constexpr int presses = 5;
    static constexpr int64_t characterMs = 45;
    static constexpr int maxRandomMs = 50;
    static constexpr int64_t beforeGhostMs = 350;
    static constexpr int64_t beforePressesMs = 900;
    static constexpr int64_t pressedMs = 120;
    static constexpr int64_t afterPressMs = 380;
    static constexpr int64_t beforeFadeMs = 500;
    static constexpr int64_t endingCharacterMs = 70;
    static constexpr int64_t restMs = 2200;

    TypingDemoModel(Scheduler& scheduler, Random random, std::function<void(Change)> changed);
    ~TypingDemoModel();
    TypingDemoModel(const TypingDemoModel&) = delete;
    TypingDemoModel& operator=(const TypingDemoModel&) = delete;

    // Begins the loop from a fresh cycle (nothing while it runs).
    void start();
    void cancel();
    bool isRunning() const { return running_; }

    const QString& typed() const { return typed_; }
    const QString& ghost() const { return ghost_; }
    const std::optional<QString>& pressed() const { return pressed_; }
    // Chooses the caret glyph ("|" or a space); nothing changes it, so the caret never blinks.
    bool cursorOn() const { return cursorOn_; }
    QString caretGlyph() const { return cursorOn_ ? QStringLiteral("|") : QStringLiteral(" "); }

    // A random source drawing uniformly from 0 to 50.
    static Random uniform();

private:
    struct Step {
        std::function<void()> act;
        int64_t pauseMs = 0;
    };
    void beginCycle();
    void run();
    void type(const QString& characters);
    void notify(Change change) const;

    Scheduler& scheduler_;
    Random random_;
    std::function<void(Change)> changed_;
    QString typed_;
    QString ghost_;
    std::optional<QString> pressed_;
    bool cursorOn_ = true;
    bool running_ = false;
    bool cancelled_ = false;
    std::vector<Step> cycle_;
    size_t next_ = 0;
    TaskHandle pending_;
};

} // namespace moxly

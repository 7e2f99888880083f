#pragma once
// Tells real focus changes from the ones a keyboard grab makes toolkits report.
//
// While another client holds the keyboard (the event tap does, for a moment, at every key it
// holds), the focused window counts as inactive: toolkits report the window deactivated and
// activated again, and the focus lost and found. Some (GTK) report the field itself losing and
// regaining the focus; others (Firefox) move it through an element of their own on the way back.
// None of that is a change: what had the focus has it again.
//
// The filter is told every window and focus event with its time and answers whether to announce
// it. After the active window is deactivated it waits: the same window activated again within
// returnMs makes the deactivation a flicker, and focus that then comes back to the element that
// had it is no change. Focus gained meanwhile by another element of the same application is held
// back until the flicker is over (settleMs after the window came back, or returnMs after it left)
// and then announced, unless the focus came back first. Focus gained in another application and
// another window activated are announced at once; another window activated also ends the flicker,
// and what was held is due at once (deadline() is then, and expire() answers it).
//
// Elements and windows are named by ids that stay the same for the same object (bus name and
// path); applications by their bus names. Not thread-safe: one thread feeds it.
#include <QString>
#include <cstdint>
#include <optional>

namespace moxly {

class FocusChangeFilter {
public:
    static constexpr int64_t returnMs = 1000;
    static constexpr int64_t settleMs = 500;

    enum class Verdict {
        announce, // a real change
        hold,     // perhaps part of a flicker: announced by expire() unless the focus comes back
        ignore,   // no change
    };

    Verdict focusGained(const QString& element, const QString& application, int64_t now);
    void focusLost(const QString& element, int64_t now);
    void windowDeactivated(const QString& window, int64_t now);
    Verdict windowActivated(const QString& window, int64_t now);

    // When expire() has something to do (nothing while no flicker is under way).
    std::optional<int64_t> deadline() const;
    // Ends a flicker whose time is up; answers the held element to announce now, if any.
    std::optional<QString> expire(int64_t now);

    // The element that has the focus as far as the filter knows, and since when it has been
    // without it (-1: it has it).
    const QString& focused() const { return focus_; }
    int64_t lostAt() const { return lostAt_; }

private:
    enum class Phase { steady, away, returning };

    std::optional<QString> endFlicker();

    Phase phase_ = Phase::steady;
    int64_t phaseEnds_ = 0;
    QString focus_;
    QString focusApplication_;
    int64_t lostAt_ = -1;
    QString window_;
    std::optional<QString> held_;
};

} // namespace moxly

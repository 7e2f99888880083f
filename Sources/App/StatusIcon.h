#pragma once
// How the status item looks: shown or hidden, the symbol, dimmed while completions do not work,
// and the optional word count after the icon.
#include "App/StatusInputs.h"

#include <QString>

namespace moxly {

struct StatusIcon {
    bool visible = true;
    // Completions on, not paused and the process trusted (trust is asked only when the first two
    // hold).
    bool active = false;
    QString symbol;  // "pawprint.fill" while active, else "pause.circle"
    bool dimmed = true;
    QString title;   // a blank and today's words in short form, or empty

    bool operator==(const StatusIcon&) const = default;

    static StatusIcon of(const StatusInputs& in);
};

} // namespace moxly

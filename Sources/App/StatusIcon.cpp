#include "App/StatusIcon.h"

#include "Core/Settings/DayStats.h"

namespace moxly {

StatusIcon StatusIcon::of(const StatusInputs& in)
{
    StatusIcon icon;
    icon.visible = in.showMenuBarIcon;
    icon.active = in.completionsEnabled && !in.isPaused() && in.trusted();
    icon.symbol = icon.active ? QStringLiteral("pawprint.fill") : QStringLiteral("pause.circle");
    icon.dimmed = !icon.active;
    if (in.showWordCountInMenuBar)
        icon.title = u' ' + compactString(in.wordsToday);
    return icon;
}

} // namespace moxly

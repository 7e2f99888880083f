#pragma once
// The header at the top of the status menu: a coloured dot, "Moxly" and the state text on one
// line, today's words and time saved on the next.
//
//     menu.addAction(headerAction);  // a QWidgetAction whose widget is
//     MenuHeaderView::make(statusLine, words, minutes)
//
// minutesString is also how the settings window shows time saved. Main thread only.
#include <QColor>
#include <QIcon>
#include <QString>
#include <cstdint>

class QWidget;

namespace moxly {

class MenuHeaderView {
public:
    static constexpr int width = 280;
    static constexpr int dotSide = 7;

    // The header for a state text, today's accepted words and minutes saved; the caller owns it.
    static QWidget* make(const QString& status, int64_t words, double minutes);

    // Minutes saved as short text: under a minute whole seconds ("27s"), under an hour whole
    // minutes rounded half away from zero ("15 min"), otherwise hours with one decimal ("2.0 h").
    static QString minutesString(double minutes);
    // The second line: "<n> words completed today · <time> saved", or "No words completed yet today".
    static QString summary(int64_t words, double minutes);
    // Green while the state text starts with "Active", orange otherwise.
    static QColor dotColor(const QString& status);
    // The dot alone, for menus that show only an item's text and icon.
    static QIcon dotIcon(const QString& status);

    MenuHeaderView() = delete;
};

} // namespace moxly

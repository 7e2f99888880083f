#pragma once
// The application's menu of commands, with the platform's usual Ctrl in place of Command. There
// is no menu bar: each window installs the commands that Qt's widgets do not already answer
// themselves (the editing keys are theirs), which leaves "Quit Moxly", and answers the key the
// status menu shows beside "Settings…" (Ctrl+,).
#include <QKeySequence>
#include <QList>
#include <QString>

namespace moxly {

class MainMenu {
public:
    enum class Action { quit, settings, undo, redo, cut, copy, paste, selectAll, separator };

    struct Entry {
        QString title;
        Action action = Action::separator;
        QKeySequence keys;
        bool operator==(const Entry&) const = default;
    };
    struct Menu {
        QString title;   // "" for the application's own menu
        QList<Entry> entries;
        bool operator==(const Menu&) const = default;
    };

    // The application menu ("Quit Moxly", Ctrl+Q) and "Edit" (Undo, Redo, Cut, Copy, Paste,
    // Select All).
    static QList<Menu> build();
    // The entries every window installs as its own shortcuts: "Quit Moxly" and "Settings…".
    static QList<Entry> windowCommands();
};

} // namespace moxly

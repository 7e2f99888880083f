#include "App/MainMenu.h"

namespace moxly {

QList<MainMenu::Menu> MainMenu::build()
{
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers extra = Qt::NoModifier) {
        return QKeySequence(QKeyCombination(Qt::ControlModifier | extra, k));
    };
    return {
        Menu{QString(), {Entry{QStringLiteral("Quit Moxly"), Action::quit, key(Qt::Key_Q)}}},
        Menu{QStringLiteral("Edit"),
             {
                 Entry{QStringLiteral("Undo"), Action::undo, key(Qt::Key_Z)},
                 Entry{QStringLiteral("Redo"), Action::redo, key(Qt::Key_Z, Qt::ShiftModifier)},
                 Entry{QString(), Action::separator, {}},
                 Entry{QStringLiteral("Cut"), Action::cut, key(Qt::Key_X)},
                 Entry{QStringLiteral("Copy"), Action::copy, key(Qt::Key_C)},
                 Entry{QStringLiteral("Paste"), Action::paste, key(Qt::Key_V)},
                 Entry{QStringLiteral("Select All"), Action::selectAll, key(Qt::Key_A)},
             }},
    };
}

QList<MainMenu::Entry> MainMenu::windowCommands()
{
    QList<Entry> commands;
    for (const Menu& menu : build()) {
        for (const Entry& entry : menu.entries) {
            if (entry.action == Action::quit)
                commands.append(entry);
        }
    }
    // Listed with its key in the status menu, so every window answers it too.
    commands.append(Entry{QStringLiteral("Settings…"), Action::settings, QKeySequence(Qt::CTRL | Qt::Key_Comma)});
    return commands;
}

} // namespace moxly

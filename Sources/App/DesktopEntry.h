#pragma once
// The desktop's knowledge of the program: a desktop entry in the application menus that starts it
// (with an address, when it opens one), its icon, and the default-applications line that makes it
// the handler of "moxly" addresses. Written at every start, and only when something differs, so
// that a moved program is found again.
#include <QByteArray>
#include <QString>
#include <optional>

namespace moxly {

class DesktopEntry {
public:
    static const QString fileName;     // "moxly.desktop"
    static const QString mimeType;     // "x-scheme-handler/moxly"
    static const QString iconName;     // "moxly", in the desktop's icon theme

    // One argument of an Exec line: quoted when it holds a reserved character (inside the quotes
    // `"`, `` ` ``, `$` and `\` get a backslash), "%" doubled, then the string escapes of the
    // file format (a backslash doubled; tab, line feed, carriage return as \t, \n, \r).
    static QString execArgument(const QString& argument);
    // The whole desktop entry for a program at `executable`.
    static QByteArray entry(const QString& executable);
    // mimeapps.list with our handler in [Default Applications]: every line of our key in the
    // group (in each part of it, when it is named more than once) becomes ours, or our line is
    // added to the group, which is added when missing. Group headers are read as GLib's key-file
    // reader reads them (it decides which handler the desktop opens). Every other line is kept as
    // it was; `existing` is empty for a missing file.
    static QByteArray withDefaultHandler(const QByteArray& existing);

    // $XDG_DATA_HOME/applications/moxly.desktop, $XDG_CONFIG_HOME/mimeapps.list and
    // $XDG_DATA_HOME/icons/hicolor/scalable/apps/moxly.svg.
    static QString entryPath();
    static QString mimeAppsPath();
    static QString iconPath();

    // Writes the three files where they differ from what they should hold. A mimeapps.list that
    // exists but cannot be read is left alone. Returns false when a write failed.
    static bool install(const QString& executable);
};

} // namespace moxly

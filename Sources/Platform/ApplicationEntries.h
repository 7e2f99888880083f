#pragma once
// The desktop entries ("*.desktop" files) of installed applications: an application's display
// name and icon by its desktop-file id, and the entry a user picked as a file.
//
//     if (auto entry = ApplicationEntries::find("org.gnome.TextEditor")) label->setText(entry->name);
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace moxly {

struct ApplicationEntry {
    QString id;    // desktop-file id without ".desktop"
    QString name;  // Name, localized for the user's language where the entry has it
    QString icon;  // Icon: a theme icon name or an absolute path; empty when none
    QString windowClass;  // StartupWMClass: the class of its windows; empty when not given
    bool operator==(const ApplicationEntry&) const = default;
};

class ApplicationEntries {
public:
    // The "applications" folders of the data directories, the user's first.
    static QStringList folders();
    // The desktop-file id of a file: its path below the first of `folders` that holds it with
    // "/" turned into "-", else its file name; without ".desktop" either way.
    static QString desktopFileId(const QString& path, const QStringList& folders);
    // The "[Desktop Entry]" group's Name (localized for `locale`, e.g. "de_DE": Name[de_DE], then
    // Name[de], then Name), Icon and StartupWMClass; none without that group or a name.
    static std::optional<ApplicationEntry> parse(const QByteArray& text, const QString& id,
                                                 const QString& locale);
    // The file at `path`, under its desktop-file id; none when it cannot be read or parsed.
    static std::optional<ApplicationEntry> read(const QString& path);
    // The entry "<id>.desktop" of the first folder that has one.
    static std::optional<ApplicationEntry> find(const QString& id);
    static std::optional<ApplicationEntry> find(const QString& id, const QStringList& folders);
    // The entry of an application by the identifier the desktop layer gave it
    // (ApplicationIdentity): "<id>.desktop"; else, for a window class such as "Code",
    // "<id in lower case>.desktop"; else the entry whose StartupWMClass is the id (in any case).
    // The last is looked up in an index of every entry of the folders, made again when one of the
    // folders changes.
    static std::optional<ApplicationEntry> forApplication(const QString& id);
    static std::optional<ApplicationEntry> forApplication(const QString& id, const QStringList& folders);
};

} // namespace moxly

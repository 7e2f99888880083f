#pragma once
// Launching at login: an XDG autostart entry "moxly.desktop".
#include <QString>

namespace moxly {

class LoginItem {
public:
    // autostartDir empty: AppPaths::autostart() at every access. executable empty: this program.
    explicit LoginItem(QString autostartDir = {}, QString executable = {});

    // Whether the entry exists and is not switched off (Hidden or X-GNOME-Autostart-enabled=false).
    bool isEnabled() const;
    // Writes or removes the entry. Returns false with a reason on failure.
    bool setEnabled(bool enabled, QString* error = nullptr);

    QString entryPath() const;
    // The Exec value for a program path, quoted as desktop entries require.
    static QString execLine(const QString& program);

private:
    QString dir_;
    QString executable_;
};

} // namespace moxly

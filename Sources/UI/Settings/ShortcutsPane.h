#pragma once
// The four keyboard shortcuts, each on a recorder (the two accept keys may be bare keys, though
// not keys typing needs; turning completions on or off and suggesting now need a modifier; no two
// share a key, and a refused key's row says why), the accept-keys switch, and "Restore Defaults",
// which writes the four default shortcuts in order.
#include "Core/Settings/Shortcut.h"
#include "UI/Settings/BoundPane.h"

namespace moxly {

class BrandButton;
class SettingRow;
class ShortcutRecorder;

class ShortcutsPane : public BoundPane {
    Q_OBJECT
public:
    explicit ShortcutsPane(const SettingsServices& services, QWidget* parent = nullptr);

    // Sets the four shortcuts to their defaults (accept-all on the key left of 1, which depends on
    // the keyboard's shape), leaving the accept-keys switch alone.
    void restoreDefaults();

    ShortcutRecorder* acceptWordRecorder() const { return recorders_[0]; }
    ShortcutRecorder* acceptFullRecorder() const { return recorders_[1]; }
    ShortcutRecorder* toggleRecorder() const { return recorders_[2]; }
    ShortcutRecorder* forceRecorder() const { return recorders_[3]; }
    // The rows of the four recorders, in the same order.
    const QList<SettingRow*>& recorderRows() const { return rows_; }
    BrandButton* restoreButton() const { return restore_; }
    // The subtitle of a row whose shortcut another program holds.
    static const QString takenText;

private:
    QWidget* row(const QString& symbol, const QColor& tint, const QString& title, const QString& subtitle,
                 Shortcut (Settings::*get)() const, void (Settings::*set)(Shortcut), bool unmodified);

    // The title and setting of each recorder's action, to name the one that has a shortcut.
    struct Bound {
        QString title;
        Shortcut (Settings::*get)() const;
    };
    QList<Bound> bound_;
    QList<ShortcutRecorder*> recorders_;
    QList<SettingRow*> rows_;
    BrandButton* restore_;
};

} // namespace moxly

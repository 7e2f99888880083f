#pragma once
// A settings pane whose controls write their settings at once and follow the store: every bound
// control is set again (quietly, only where it differs) on the next event-loop turn after the
// settings announce a change, and refreshed() runs after them for the pane's own parts.
//
//     auto* row = bindToggle(new ToggleRow(...), &Settings::grammarFix, &Settings::setGrammarFix);
//     pane->addContent(rowsCard({row}));
#include "UI/Components/PaneScaffold.h"

#include <QList>
#include <functional>
#include <initializer_list>

namespace moxly {

class Card;
class Settings;
class ToggleRow;
struct SettingsServices;

class BoundPane : public PaneScaffold {
    Q_OBJECT
public:
    BoundPane(const SettingsServices& services, const QString& title, const QString& subtitle, bool mascot,
              QWidget* parent = nullptr);

    // Sets every bound control from the store now, then refreshed().
    void refresh();

protected:
    ToggleRow* bindToggle(ToggleRow* row, bool (Settings::*get)() const, void (Settings::*set)(bool));
    // Runs `update` on every refresh (and once now).
    void follow(std::function<void()> update);
    virtual void refreshed() {}

    const SettingsServices& services_;
    Settings& settings_;

private:
    QList<std::function<void()>> updates_;
};

// A card with no padding holding the rows, a RowDivider between each two.
Card* rowsCard(std::initializer_list<QWidget*> rows);

} // namespace moxly

#include "UI/Settings/BoundPane.h"

#include "Core/Settings/Settings.h"
#include "UI/Components/Card.h"
#include "UI/Components/RowDivider.h"
#include "UI/Components/Toggle.h"
#include "UI/Components/ToggleRow.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/UiServices.h"
#include "UI/Settings/SettingsServices.h"

namespace moxly {

BoundPane::BoundPane(const SettingsServices& services, const QString& title, const QString& subtitle, bool mascot,
                     QWidget* parent)
    : PaneScaffold(*services.ui, title, subtitle, mascot, parent), services_(services), settings_(*services.ui->settings)
{
    Refresh::onChange(this, &settings_, &Settings::willChange, [this] { refresh(); });
}

void BoundPane::refresh()
{
    for (const auto& update : updates_)
        update();
    refreshed();
}

void BoundPane::follow(std::function<void()> update)
{
    update();
    updates_ << std::move(update);
}

ToggleRow* BoundPane::bindToggle(ToggleRow* row, bool (Settings::*get)() const, void (Settings::*set)(bool))
{
    Settings* s = &settings_;
    connect(row->toggle(), &Toggle::toggled, this, [s, set](bool on) { (s->*set)(on); });
    follow([row, s, get] { Refresh::setChecked(row->toggle(), (s->*get)()); });
    return row;
}

Card* rowsCard(std::initializer_list<QWidget*> rows)
{
    auto* card = new Card(0);
    bool first = true;
    for (QWidget* row : rows) {
        if (!first)
            card->addWidget(new RowDivider);
        card->addWidget(row);
        first = false;
    }
    return card;
}

} // namespace moxly

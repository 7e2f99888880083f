#include "UI/Settings/SettingsView.h"

#include "UI/Components/PaneScaffold.h"
#include "UI/Design/Motion.h"
#include "UI/Design/RoundedDesign.h"
#include "UI/Design/Theme.h"
#include "UI/Design/UiServices.h"
#include "UI/Settings/AboutPane.h"
#include "UI/Settings/AppsPane.h"
#include "UI/Settings/CompletionsPane.h"
#include "UI/Settings/ContextPane.h"
#include "UI/Settings/CorrectionsPane.h"
#include "UI/Settings/GeneralPane.h"
#include "UI/Settings/ModelPane.h"
#include "UI/Settings/PersonalizationPane.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsServices.h"
#include "UI/Settings/StatisticsPane.h"
#include "UI/Settings/StorageNotice.h"
#include "UI/Settings/ShortcutsPane.h"
#include "UI/Settings/Sidebar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace moxly {

namespace {

class VerticalDivider : public QWidget {
public:
    VerticalDivider() { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::opacity(Theme::separator(), 0.6));
    }
};

} // namespace

QWidget* SettingsView::makePane(SettingsPane pane, const SettingsServices& services)
{
    // A pane is in the window's rounded design also when it is shown on its own.
    QWidget* made = makePaneView(pane, services);
    RoundedDesign::apply(made);
    return made;
}

QWidget* SettingsView::makePaneView(SettingsPane pane, const SettingsServices& services)
{
    switch (pane) {
    case SettingsPane::general:
        return new GeneralPane(services);
    case SettingsPane::completions:
        return new CompletionsPane(services);
    case SettingsPane::corrections:
        return new CorrectionsPane(services);
    case SettingsPane::shortcuts:
        return new ShortcutsPane(services);
    case SettingsPane::personalization:
        return new PersonalizationPane(services);
    case SettingsPane::context:
        return new ContextPane(services);
    case SettingsPane::apps:
        return new AppsPane(services);
    case SettingsPane::statistics:
        return new StatisticsPane(services);
    case SettingsPane::about:
        return new AboutPane(services);
    case SettingsPane::model:
        return new ModelPane(services);
    }
    return new PaneScaffold(*services.ui, SettingsPanes::title(pane), QString(), true);
}

SettingsView::SettingsView(const SettingsServices& services, QWidget* parent)
    : Aurora(parent), services_(services), shown_(services.model->pane())
{
    // Every text of the window is in the rounded design.
    RoundedDesign::apply(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(services);
    row->addWidget(sidebar_);
    row->addWidget(new VerticalDivider);
    area_ = new QWidget;
    auto* stack = new QVBoxLayout(area_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    row->addWidget(area_, 1);

    // Above every pane: why the settings could not be read or saved, while that is so.
    if (services.ui && services.ui->settings)
        stack->addWidget(new StorageNotice(*services.ui->settings));

    pane_ = makePane(shown_, services);
    stack->addWidget(pane_, 1);
    connect(services.model, &SettingsModel::paneChanged, this, &SettingsView::showPane);
}

void SettingsView::showPane(SettingsPane pane)
{
    if (isVisible())
        Motion::crossFade(area_, fadeSeconds);
    shown_ = pane;
    QWidget* next = makePane(pane, services_);
    delete area_->layout()->replaceWidget(pane_, next);
    delete pane_;
    pane_ = next;
}

} // namespace moxly

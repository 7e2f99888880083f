// The settings window's gallery entries: the whole window on each pane, and each pane alone at
// its full height, over the settings window's fakes (some learned words and today's numbers, so
// the panes show content).
#include "Core/Settings/Memory.h"
#include "Core/Settings/Stats.h"
#include "UI/Gallery/Gallery.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "UI/Settings/SettingsView.h"

#include <QVBoxLayout>
#include <memory>

namespace moxly {

namespace {

// Holds the fakes for as long as the view they serve.
class SettingsSample : public QWidget {
public:
    SettingsSample(std::optional<SettingsPane> window, SettingsPane pane) : fake_(std::make_unique<SettingsGalleryServices>())
    {
        fake_->model.setPane(pane);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = window ? static_cast<QWidget*>(new SettingsView(fake_->services))
                       : SettingsView::makePane(pane, fake_->services);
        layout->addWidget(view_);
    }
    ~SettingsSample() override { delete view_; }

private:
    std::unique_ptr<SettingsGalleryServices> fake_;
    QWidget* view_;
};

} // namespace

void registerSettingsGallery(Gallery& gallery)
{
    for (SettingsPane pane : SettingsPanes::all()) {
        const QString raw = SettingsPanes::rawValue(pane);
        gallery.add(QStringLiteral("Settings/Window-") + raw, {900, 660},
                    [pane](const UiServices&) { return new SettingsSample(pane, pane); });
        gallery.add(QStringLiteral("Settings/Pane-") + raw, {676, 1400},
                    [pane](const UiServices&) { return new SettingsSample(std::nullopt, pane); });
    }
}

} // namespace moxly

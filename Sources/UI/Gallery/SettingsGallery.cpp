// The settings window's gallery entries: the whole window on each pane, and each pane alone at
// its full height, over the settings window's fakes (some learned words and today's numbers, so
// the panes show content); and panes with more to show: a month of statistics, an open app rule
// with disabled sites, models downloading, installed and checked.
#include "Core/Local/ModelCatalog.h"
#include "Core/Settings/Memory.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "UI/Gallery/Gallery.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "UI/Settings/AppsPane.h"
#include "UI/Settings/ModelCard.h"
#include "UI/Settings/ModelPane.h"
#include "UI/Settings/SettingsView.h"

#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace moxly {

namespace {

// Holds the fakes for as long as the view they serve.
class SettingsSample : public QWidget {
public:
    // `before` prepares the fakes, `after` acts on the view once it is made.
    using Before = std::function<void(SettingsGalleryServices&)>;
    using After = std::function<void(QWidget*, SettingsGalleryServices&)>;

    SettingsSample(std::optional<SettingsPane> window, SettingsPane pane, Before before = {}, After after = {})
        : fake_(std::make_unique<SettingsGalleryServices>())
    {
        fake_->model.setPane(pane);
        if (before)
            before(*fake_);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = window ? static_cast<QWidget*>(new SettingsView(fake_->services))
                       : SettingsView::makePane(pane, fake_->services);
        layout->addWidget(view_);
        if (after)
            after(view_, *fake_);
    }
    ~SettingsSample() override { delete view_; }

private:
    std::unique_ptr<SettingsGalleryServices> fake_;
    QWidget* view_;
};

// Accepted words on most of the last 30 days, more towards today.
void monthOfStatistics(SettingsGalleryServices& fake)
{
    VirtualScheduler& clock = fake.base.clock;
    Stats& stats = *fake.base.services.stats;
    const QDateTime today = clock.currentDateTime();
    for (int back = 29; back >= 0; --back) {
        clock.setCurrentDateTime(today.addDays(-back));
        const int accepts = (back % 6 == 3) ? 0 : 4 + (29 - back) / 2 + (back % 4) * 3;
        for (int i = 0; i < accepts; ++i) {
            stats.recordShown();
            stats.recordShown();
            stats.recordAccept(QStringLiteral("quite a few words "));
        }
        if (back % 5 == 0)
            stats.recordFix();
    }
    clock.setCurrentDateTime(today);
    stats.recordLatency(84.7);
}

void rulesAndSites(SettingsGalleryServices& fake)
{
    Settings& settings = fake.base.settings();
    AppRules rules = defaultAppRules();
    rules.insert(QStringLiteral("org.example.Mail"),
                 AppRule{QStringLiteral("org.example.Mail"), QStringLiteral("Mail"), true,
                         QStringLiteral("Friendly but professional. Sign off with my first name.")});
    settings.setAppRules(rules);
    settings.setDisabledDomains({QStringLiteral("bank.example"), QStringLiteral("docs.example.org")});
}

void modelsAtWork(SettingsGalleryServices& fake)
{
    fake.models.set(ModelCatalog::fast().id, ModelState::downloading(352'000'000, 880'000'000));
    fake.models.set(ModelCatalog::lite().id, ModelState::installed());
    fake.models.set(ModelCatalog::plus().id, ModelState::failed(QStringLiteral("Not enough disk space.")));
    fake.base.settings().setEngine(ModelCatalog::lite().id);
}

// A first model on its way: the status and the sidebar's pill carry the download's figure.
void downloadingFirstModel(SettingsGalleryServices& fake)
{
    fake.models.set(ModelCatalog::fast().id, ModelState::downloading(352'000'000, 880'000'000));
    const QString title = QStringLiteral("Downloading Mox Fast\u2026 40%");
    fake.status = {false, title, QStringLiteral("Suggestions start as soon as the download finishes."), title,
                   ModelCatalog::fast().name};
}

} // namespace

void registerSettingsGallery(Gallery& gallery)
{
    for (SettingsPane pane : SettingsPanes::all()) {
        const QString raw = SettingsPanes::rawValue(pane);
        gallery.add(QStringLiteral("Settings/Window-") + raw, {900, 660},
                    [pane](const UiServices&) { return new SettingsSample(pane, pane); });
        gallery.add(QStringLiteral("Settings/Pane-") + raw, {676, 0},
                    [pane](const UiServices&) { return new SettingsSample(std::nullopt, pane); });
    }
    gallery.add(QStringLiteral("Settings/Pane-statistics-month"), {676, 0}, [](const UiServices&) {
        return new SettingsSample(std::nullopt, SettingsPane::statistics, monthOfStatistics);
    });
    gallery.add(QStringLiteral("Settings/Pane-apps-open"), {676, 0}, [](const UiServices&) {
        return new SettingsSample(std::nullopt, SettingsPane::apps, rulesAndSites, [](QWidget* view, SettingsGalleryServices&) {
            static_cast<AppsPane*>(view)->setSelection(QStringLiteral("org.example.Mail"));
        });
    });
    gallery.add(QStringLiteral("Settings/Window-model-downloading"), {900, 660}, [](const UiServices&) {
        return new SettingsSample(SettingsPane::model, SettingsPane::model, downloadingFirstModel);
    });
    gallery.add(QStringLiteral("Settings/Pane-model-busy"), {676, 0}, [](const UiServices&) {
        return new SettingsSample(std::nullopt, SettingsPane::model, modelsAtWork, [](QWidget* view, SettingsGalleryServices&) {
            for (ModelCard* card : static_cast<ModelPane*>(view)->modelCards()) {
                if (card->spec().id == ModelCatalog::lite().id)
                    card->checkFiles();
            }
        });
    });
}

} // namespace moxly

// The onboarding window's gallery entries: the window on each of its seven steps, and the steps
// whose look changes with what the user and the desktop answer (Accessibility waiting and granted,
// screen reading turned on, the engine ready with a model installed, the offer card downloading).
#include "Core/Local/ModelCatalog.h"
#include "Core/Settings/Settings.h"
#include "UI/Components/BrandButton.h"
#include "UI/Gallery/Gallery.h"
#include "UI/Gallery/OnboardingGalleryServices.h"
#include "UI/Onboarding/OnboardingBar.h"
#include "UI/Onboarding/OnboardingView.h"

#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace moxly {

namespace {

using Step = OnboardingView::Step;

// Holds the fakes for as long as the view they serve; walks the view to its step with the
// primary button, as a user would.
class OnboardingSample : public QWidget {
public:
    OnboardingSample(Step step, const std::function<void(OnboardingGalleryServices&)>& script)
        : fake_(std::make_unique<OnboardingGalleryServices>())
    {
        fake_->base.settings().setUserInstructions(
            QStringLiteral("I'm Tobri, a product designer. I write short, friendly messages to my team, mostly in "
                           "English and sometimes in German. Avoid exclamation marks."));
        if (script)
            script(*fake_);
        // Only the Accessibility step itself shows the permission missing; the walk past it needs it.
        if (step != Step::accessibility)
            fake_->sim.setTrusted(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new OnboardingView(fake_->services, [] {});
        layout->addWidget(view_);
        while (view_->step() != step)
            view_->bar()->primaryButton()->click();
    }
    ~OnboardingSample() override { delete view_; }

private:
    std::unique_ptr<OnboardingGalleryServices> fake_;
    OnboardingView* view_;
};

} // namespace

void registerOnboardingGallery(Gallery& gallery)
{
    const QSize size = OnboardingView::contentSize;
    const std::pair<const char*, Step> steps[] = {
        {"Welcome", Step::welcome},         {"Intelligence", Step::intelligence}, {"Accessibility", Step::accessibility},
        {"Screen", Step::screen},           {"Personalize", Step::personalize},   {"Practice", Step::practice},
        {"Done", Step::done},
    };
    for (const auto& [name, step] : steps) {
        const Step s = step;
        gallery.add(QStringLiteral("Onboarding/") + QString::fromLatin1(name), size, [s](const UiServices&) {
            return new OnboardingSample(s, [s](OnboardingGalleryServices& fake) {
                if (s == Step::accessibility)
                    fake.sim.setTrusted(false);
                if (s == Step::screen)
                    fake.sim.setCaptureAccess(false);
            });
        });
    }
    gallery.add(QStringLiteral("Onboarding/Accessibility-granted"), size, [](const UiServices&) {
        return new OnboardingSample(Step::accessibility, [](OnboardingGalleryServices& fake) { fake.sim.setTrusted(true); });
    });
    gallery.add(QStringLiteral("Onboarding/Screen-on"), size, [](const UiServices&) {
        return new OnboardingSample(Step::screen, [](OnboardingGalleryServices& fake) {
            fake.sim.setCaptureAccess(true);
            fake.base.settings().setUseScreenshotContext(true);
        });
    });
    gallery.add(QStringLiteral("Onboarding/Intelligence-downloading"), size, [](const UiServices&) {
        return new OnboardingSample(Step::intelligence, [](OnboardingGalleryServices& fake) {
            const QString id = ModelCatalog::recommended().id;
            fake.models.states.insert_or_assign(id, ModelState::downloading(367'000'000, 880'000'000));
        });
    });
    gallery.add(QStringLiteral("Onboarding/Intelligence-ready"), size, [](const UiServices&) {
        return new OnboardingSample(Step::intelligence, [](OnboardingGalleryServices& fake) {
            fake.models.states.insert_or_assign(ModelCatalog::lite().id, ModelState::installed());
            fake.status = {true, QStringLiteral("Mox Lite is ready"), QStringLiteral("Qwen2.5 0.5B runs on this computer."),
                           QStringLiteral("Mox Lite · Ready"), QStringLiteral("Mox Lite")};
        });
    });
}

} // namespace moxly

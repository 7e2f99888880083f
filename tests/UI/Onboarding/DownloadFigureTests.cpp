// The engine page during a download: the status line and the model card show one figure.
#include "OnboardingFixtures.h"

#include "Core/Local/ModelCatalog.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Models/ModelOfferCard.h"
#include "UI/Onboarding/IntelligenceStep.h"

namespace moxly {
namespace {

TEST_F(OnboardingTest, StatusAndModelCardShowTheSameFigureForADownload)
{
    // The status names the download as the engine does, from the store's active download.
    fake.services.engineStatus = [this] {
        CompletionEngine::Status status = OnboardingGalleryServices::unavailableStatus();
        if (const auto download = fake.models.activeDownload(); download && download->percent)
            status.title = QStringLiteral("Downloading… %1%").arg(*download->percent);
        return status;
    };
    auto& page = walkTo<IntelligenceStep>(Step::intelligence);
    const QString id = ModelCatalog::recommended().id;
    for (const auto& [received, shown] : {std::pair{40, "40%"}, {46, "46%"}, {65, "65%"}, {75, "75%"}}) {
        fake.models.set(id, ModelState::downloading(received, 100));
        settle();   // no poll of the status in between
        EXPECT_TRUE(page.statusRow()->titleLabel()->text().endsWith(QLatin1String(shown)))
            << page.statusRow()->titleLabel()->text().toStdString();
        EXPECT_TRUE(page.offerCard()->detailLabel()->text().contains(QLatin1String(shown)))
            << page.offerCard()->detailLabel()->text().toStdString();
    }
}

} // namespace
} // namespace moxly

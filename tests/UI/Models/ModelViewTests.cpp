// The model action button's state table and actions, and the offer card's lines, bar and
// following of the store.
#include "Core/Local/ModelCatalog.h"
#include "Core/Settings/Settings.h"
#include "UI/Components/Badge.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/LinearProgress.h"
#include "UI/Components/Spinner.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Gallery/FakeModelStore.h"
#include "UI/Gallery/GalleryServices.h"
#include "UI/Models/ModelActionButton.h"
#include "UI/Models/ModelOfferCard.h"
#include "UI/Support/UiProbe.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace moxly {
namespace {

using Look = ModelActionButton::Look;
using Action = ModelActionButton::Action;

TEST(ModelActionButton, OneLookPerState)
{
    const ModelState installed = ModelState::installed();
    const struct {
        const char* name;
        ModelState state;
        bool active, loading, partial;
        Look look;
    } cases[] = {
        {"downloading", ModelState::downloading(5, 10), false, false, false,
         {Look::Kind::button, "Cancel", "", false, Badge::Kind::good, Action::cancel}},
        {"failed", ModelState::failed("Disk full."), false, false, false,
         {Look::Kind::button, "Try again", "arrow.clockwise", true, Badge::Kind::good, Action::install}},
        {"not installed", ModelState::notInstalled(), false, false, false,
         {Look::Kind::button, "Download", "arrow.down.circle.fill", true, Badge::Kind::good, Action::install}},
        {"partial copy", ModelState::notInstalled(), false, false, true,
         {Look::Kind::button, "Resume", "arrow.down.circle.fill", true, Badge::Kind::good, Action::install}},
        {"preparing", ModelState::preparing(), false, false, false,
         {Look::Kind::button, "Cancel", "", false, Badge::Kind::good, Action::cancel}},
        {"verifying", ModelState::verifying(), true, true, false,
         {Look::Kind::spinner, "", "", false, Badge::Kind::good, Action::none}},
        {"in use, loading", installed, true, true, false,
         {Look::Kind::badge, "Waking up…", "", false, Badge::Kind::warn, Action::none}},
        {"in use", installed, true, false, false, {Look::Kind::badge, "In use", "", false, Badge::Kind::good, Action::none}},
        {"installed, not in use", installed, false, true, false,
         {Look::Kind::button, "Use", "", false, Badge::Kind::good, Action::use}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelActionButton::look(c.state, c.active, c.loading, c.partial), c.look) << c.name;
}

class ModelViewTest : public ::testing::Test {
protected:
    test::UiScope ui;
    GalleryServices fake;
    FakeModelStore store;
    const LocalModelSpec spec = ModelCatalog::fast();

    static BrandButton* button(ModelActionButton& action) { return qobject_cast<BrandButton*>(action.control()); }
};

TEST_F(ModelViewTest, ButtonsCallTheStoreAndUseSetsTheEngineOnce)
{
    int engineChanges = 0;
    fake.settings().setEngineChangedHandler([&] { ++engineChanges; });
    ModelActionButton action(spec, store, fake.settings());

    store.partial.insert(spec.id);
    action.setState(ModelState::notInstalled(), false, false);
    ASSERT_TRUE(button(action));
    EXPECT_EQ(button(action)->text(), "Resume");
    button(action)->click();
    EXPECT_EQ(store.installs, QStringList{spec.id});
    // Decided afresh at every redraw: the partial copy is gone.
    store.partial.clear();
    action.setState(ModelState::notInstalled(), false, false);
    EXPECT_EQ(button(action)->text(), "Download");
    button(action)->click(); // never disabled: a second press asks again and the store decides
    EXPECT_EQ(store.installs.size(), 2);

    action.setState(ModelState::downloading(1, 2), false, false);
    QWidget* cancel = action.control();
    action.setState(ModelState::downloading(2, 3), false, false);
    EXPECT_EQ(action.control(), cancel); // the same look keeps the same button
    button(action)->click();
    EXPECT_EQ(store.cancels, QStringList{spec.id});

    action.setState(ModelState::verifying(), false, false);
    EXPECT_TRUE(qobject_cast<Spinner*>(action.control()));

    action.setState(ModelState::installed(), false, false);
    ASSERT_EQ(button(action)->text(), "Use");
    button(action)->click();
    button(action)->click();
    EXPECT_EQ(fake.settings().engine(), spec.id);
    EXPECT_EQ(engineChanges, 1);
}

TEST(ModelOfferCardText, DetailLinesAndBar)
{
    const LocalModelSpec fast = ModelCatalog::fast();   // 880 MB
    const QString offer = "An 880 MB download that runs entirely on this computer. Linux has no system model, so "
                          "suggestions start once it's here.";
    const struct {
        ModelState state;
        QString detail;
        std::optional<double> bar;
    } cases[] = {
        {ModelState::notInstalled(), offer, std::nullopt},
        {ModelState::preparing(), offer, std::nullopt},
        {ModelState::downloading(440'000'000, 880'000'000),
         "Downloading… 50% of 880 MB. You can keep using Mox meanwhile.", 0.5},
        {ModelState::downloading(29, 100), "Downloading… 29% of 880 MB. You can keep using Mox meanwhile.", 0.29},
        {ModelState::downloading(7, 0), "Downloading… 700% of 880 MB. You can keep using Mox meanwhile.", std::nullopt},
        {ModelState::downloading(150, 100), "Downloading… 150% of 880 MB. You can keep using Mox meanwhile.", 1.0},
        {ModelState::verifying(), "Checking the download…", std::nullopt},
        {ModelState::installed(), "Mox Fast is installed.", std::nullopt},
        {ModelState::failed("The download server is busy right now (HTTP 500)."),
         "The download server is busy right now (HTTP 500).", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state.debugDescription().toStdString());
        EXPECT_EQ(ModelOfferCard::detail(fast, c.state), c.detail);
        EXPECT_EQ(ModelOfferCard::progress(c.state), c.bar);
    }
    EXPECT_EQ(ModelOfferCard::title(fast), "Get Mox Fast for faster, sharper suggestions");
    EXPECT_TRUE(ModelOfferCard::detail(ModelCatalog::lite(), ModelState::notInstalled()).startsWith("A 292 MB download"));
    EXPECT_TRUE(ModelOfferCard::detail(ModelCatalog::plus(), ModelState::notInstalled()).startsWith("A 2.8 GB download"));
}

TEST_F(ModelViewTest, CardFollowsTheStore)
{
    ModelOfferCard card(spec, store, fake.services);
    test::grab(card, {560, 140});
    EXPECT_FALSE(card.progressBar()->isVisible());
    ASSERT_TRUE(button(*card.actionButton()));
    EXPECT_EQ(button(*card.actionButton())->text(), "Download");

    store.set(spec.id, ModelState::downloading(50, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(card.detailLabel()->text(), "Downloading… 50% of 880 MB. You can keep using Mox meanwhile.");
    EXPECT_TRUE(card.progressBar()->isVisible());
    EXPECT_DOUBLE_EQ(card.progressBar()->value(), 0.5);
    EXPECT_EQ(button(*card.actionButton())->text(), "Cancel");

    store.set(spec.id, ModelState::preparing());
    QCoreApplication::processEvents();
    EXPECT_FALSE(card.progressBar()->isVisible());
    EXPECT_TRUE(card.detailLabel()->text().startsWith("An 880 MB download"));

    store.set(spec.id, ModelState::installed());
    QCoreApplication::processEvents();
    EXPECT_EQ(card.detailLabel()->text(), "Mox Fast is installed.");
    EXPECT_EQ(button(*card.actionButton())->text(), "Use"); // never shown as the engine in use
}

} // namespace
} // namespace moxly

// The Model pane over a scripted model store and a real engine host (offer card, automatic
// choice, the system model's card, folder and last-run rows, loading on its card) and the model
// cards (pills and warnings by memory, download detail, the menu, checking files on a real store
// in a temporary root, removal).
#include "Settle.h"
#include "Core/Local/ModelStoreFixtures.h"
#include "Core/Settings/Settings.h"
#include "Core/Update/UpdateConfiguration.h"
#include "Support/AppPaths.h"
#include "Support/ByteCountText.h"
#include "UI/Components/Badge.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/LinearProgress.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/Toggle.h"
#include "UI/Components/ToggleRow.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "UI/Models/ModelActionButton.h"
#include "UI/Models/ModelOfferCard.h"
#include "UI/Settings/AppleEngineCard.h"
#include "UI/Settings/ModelCard.h"
#include "UI/Settings/ModelPane.h"
#include "UI/Settings/Pill.h"
#include "UI/Support/UiProbe.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <QToolButton>
#include <gtest/gtest.h>

namespace moxly {
namespace {

constexpr uint64_t GB = uint64_t(1) << 30;

TEST(ModelText, LastRunFolderAndLicences)
{
    EXPECT_EQ(ModelPane::lastRunText(std::nullopt),
              "Nothing yet. Type somewhere and Mox will show how quickly it answered.");
    EXPECT_EQ(ModelPane::lastRunText(LocalEngineHost::LastRun{"Mox Fast", 84.7, 6, 180, 190}),
              "Mox Fast answered in 84 ms (6 tokens, 180 of 190 prompt tokens reused from cache).");
    EXPECT_EQ(ModelPane::lastRunText(LocalEngineHost::LastRun{"Mox Fast", 12, 1, 0, 1}),
              "Mox Fast answered in 12 ms (1 token, 0 of 1 prompt token reused from cache).");

    // The default folder, home written as "~", whatever the models-folder override says.
    test::TempHome home;
    test::ScopedEnv elsewhere(ModelManager::modelsDirVariable, "/srv/models");
    EXPECT_EQ(ModelPane::folderText(8),
              "~/.local/share/Moxly/Models. Unused models are unloaded after 3 idle minutes to free memory.");
    EXPECT_EQ(ModelPane::folderText(9),
              "~/.local/share/Moxly/Models. Unused models are unloaded after 10 idle minutes to free memory.");

    const QString licences = ModelPane::licenseText();
    const LocalModelSpec fast = ModelCatalog::fast(), lite = ModelCatalog::lite();
    EXPECT_TRUE(licences.startsWith(fast.name + ": " + fast.attribution + "\n\n" + lite.name + ": "));
    EXPECT_TRUE(licences.contains("\n\n" + ModelPane::librariesParagraph() + "\n\n"));
    EXPECT_TRUE(licences.endsWith(ModelCatalog::apacheLicenseText()));
}

// The update check's requests are named with the model downloads: whom they ask, and that the
// release feed is told the running version.
TEST(ModelText, WhatIsSentIncludesTheUpdateChecksRequests)
{
    const auto configuration = [](const char* feed, const char* repository) {
        UpdateConfiguration c;
        c.feedURL = QUrl(QString::fromUtf8(feed));
        c.repository = QString::fromUtf8(repository);
        return c;
    };
    const struct {
        UpdateConfiguration updates;
        const char* text;
    } cases[] = {
        {configuration("https://moxly.app/releases/latest.json", "moxly-app/moxly"),
         "Models are open-weight and downloaded from Hugging Face on request; update checks ask moxly.app (sending this "
         "version's number) and GitHub for the latest release. Nothing else is ever sent."},
        {configuration("", "moxly-app/moxly"),
         "Models are open-weight and downloaded from Hugging Face on request; update checks ask GitHub for the latest "
         "release. Nothing else is ever sent."},
        {configuration("", ""), "Models are open-weight and downloaded from Hugging Face on request. Nothing else is ever sent."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelPane::sentText(c.updates), QString::fromUtf8(c.text));
}

TEST(ModelText, DownloadProgressAndMemoryLines)
{
    EXPECT_EQ(ModelCard::fraction(ModelState::downloading(0, 0)), 0);
    EXPECT_EQ(ModelCard::fraction(ModelState::downloading(5, 0)), 1);
    EXPECT_EQ(ModelCard::fraction(ModelState::downloading(150, 100)), 1);
    EXPECT_DOUBLE_EQ(ModelCard::fraction(ModelState::downloading(29, 100)), 0.29);
    EXPECT_EQ(ModelCard::progressText(ModelState::downloading(5, 0)),
              "500% · " + ByteCountText::file(5) + " of " + ByteCountText::file(0));
    EXPECT_EQ(ModelCard::progressText(ModelState::downloading(29, 100)).section(' ', 0, 0), "29%");
    EXPECT_EQ(ModelCard::progressText(ModelState::downloading(1, 1)).section(' ', 0, 0), "100%");

    EXPECT_EQ(ModelCard::recommendedText(8), "Recommended for 8 GB of memory");
    EXPECT_EQ(ModelCard::recommendedText(9), "Recommended");
    const LocalModelSpec plus = ModelCatalog::plus();
    EXPECT_EQ(ModelCard::memoryWarning(plus, 8),
              "Works best with " + QString::number(plus.minRAMGB) + " GB of memory or more (this computer has 8 GB).");
    EXPECT_EQ(ModelCard::memoryWarning(plus, plus.minRAMGB), std::nullopt);
    EXPECT_TRUE(ModelCard::isHealthy("All files check out."));
    EXPECT_FALSE(ModelCard::isHealthy("Checking…"));
}

class ModelPaneTest : public ::testing::Test {
protected:
    test::UiScope ui;
    SettingsGalleryServices fake;
    Settings& settings = fake.base.settings();
    FakeModelStore& store = fake.models;

    std::unique_ptr<ModelPane> open()
    {
        auto pane = std::make_unique<ModelPane>(fake.services);
        test::grab(*pane, {676, 1500});
        return pane;
    }
    static ModelCard* card(ModelPane& pane, const QString& id)
    {
        for (ModelCard* c : pane.modelCards())
            if (c->spec().id == id)
                return c;
        return nullptr;
    }
};

TEST_F(ModelPaneTest, OfferCardOnlyWhileNothingIsInstalledOrDownloading)
{
    auto pane = open();
    EXPECT_TRUE(pane->offerCard()->isVisible());
    const QString fast = ModelCatalog::fast().id;
    store.set(fast, ModelState::downloading(10, 100));
    settle();
    EXPECT_FALSE(pane->offerCard()->isVisible());
    store.set(fast, ModelState::notInstalled());
    settle();
    EXPECT_TRUE(pane->offerCard()->isVisible());
    store.set(ModelCatalog::lite().id, ModelState::installed());
    settle();
    EXPECT_FALSE(pane->offerCard()->isVisible());
    store.remove(ModelCatalog::lite().id);
    settle();
    EXPECT_TRUE(pane->offerCard()->isVisible());
}

TEST_F(ModelPaneTest, TurningAutomaticOffPinsTheResolvedEngine)
{
    settings.setEngine("auto");
    auto pane = open();
    Toggle* automatic = pane->automaticRow()->toggle();
    EXPECT_TRUE(automatic->isChecked());
    automatic->click();
    EXPECT_EQ(settings.engine(), "apple");
    settle();
    EXPECT_FALSE(automatic->isChecked());

    automatic->click();
    EXPECT_EQ(settings.engine(), "auto");
    const LocalModelSpec recommended = ModelCatalog::recommended();
    store.set(recommended.id, ModelState::installed());
    settle();
    automatic->click();
    EXPECT_EQ(settings.engine(), recommended.id);
    settle();
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_EQ(pane->activeID(), recommended.id);
}

TEST_F(ModelPaneTest, AppleCardUseOnlyWhenReadyAndNotInUse)
{
    fake.appleStatus = CompletionEngine::AppleStatus::ready;
    settings.setEngine("auto");
    auto pane = open();
    // Nothing installed: the system model serves, so it reads "In use" and offers no "Use".
    auto* badge = qobject_cast<Badge*>(pane->appleCard()->trailing());
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), "In use");
    EXPECT_FALSE(pane->appleCard()->statusLabel()->isVisible());

    store.set(ModelCatalog::fast().id, ModelState::installed());
    settings.setEngine(ModelCatalog::fast().id);
    settle();
    auto* use = qobject_cast<BrandButton*>(pane->appleCard()->trailing());
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->text(), "Use");
    use->click();
    EXPECT_EQ(settings.engine(), "apple");

    // Not ready and not in use: a warning line and no button.
    settings.setEngine(ModelCatalog::fast().id);
    fake.appleStatus = CompletionEngine::AppleStatus::notEnabled;
    fake.base.clock.advance(ModelPane::pollMs);
    settle();
    EXPECT_EQ(pane->appleCard()->trailing(), nullptr);
    EXPECT_TRUE(pane->appleCard()->statusLabel()->isVisible());
    EXPECT_EQ(pane->appleCard()->statusLabel()->text(), "The system model is turned off");

    // This system has none, as Linux: no card offers it, even while the engine setting names it,
    // and the automatic choice says so.
    fake.appleStatus = CompletionEngine::AppleStatus::notEligible;
    settings.setEngine("apple");
    fake.base.clock.advance(ModelPane::pollMs);
    settle();
    EXPECT_FALSE(pane->appleCard()->isVisible());
    EXPECT_EQ(pane->appleCard()->trailing(), nullptr);
    EXPECT_TRUE(pane->automaticRow()->subtitleLabel()->text().contains("Linux has no system model"));
    fake.appleStatus = CompletionEngine::AppleStatus::notEnabled;
    fake.base.clock.advance(ModelPane::pollMs);
    settle();
    EXPECT_TRUE(pane->appleCard()->isVisible());
}

TEST_F(ModelPaneTest, FolderRowFollowsMemoryAndShowRevealsTheRoot)
{
    test::TempHome home;
    test::ScopedEnv models(ModelManager::modelsDirVariable, (home.path() + "/elsewhere/models").toUtf8());
    for (const auto& [gb, minutes] : {std::pair<uint64_t, QString>{8, "3"}, {16, "10"}}) {
        ScopedPhysicalMemory memory(gb * GB);
        auto pane = open();
        EXPECT_TRUE(pane->folderRow()->subtitleLabel()->text().contains("after " + minutes + " idle minutes"));
    }
    auto pane = open();
    pane->showFolderButton()->click();
    EXPECT_TRUE(QDir(home.path() + "/elsewhere/models").exists());
    EXPECT_EQ(fake.base.reveals.revealed, QStringList({home.path() + "/elsewhere/models"}));
}

TEST_F(ModelPaneTest, LastRunAndLoadingFollowTheEngineHost)
{
    const LocalModelSpec fast = ModelCatalog::fast();
    store.set(fast.id, ModelState::installed());
    settings.setEngine(fast.id);
    fake.modelAnswer.totalMs = 84.7;
    fake.modelAnswer.generatedTokens = 6;
    fake.modelAnswer.reusedTokens = 180;
    fake.modelAnswer.promptTokens = 190;
    auto pane = open();
    EXPECT_EQ(pane->lastRunRow()->subtitleLabel()->text(), ModelPane::lastRunText(std::nullopt));

    // The host's loading state reaches the card through the store's announcement alone.
    fake.host->ensureLoaded(fast);
    fake.base.clock.runUntilIdle();
    settle();
    EXPECT_EQ(card(*pane, fast.id)->actionButton()->current().text, "Waking up…");
    fake.runHostTasks();
    fake.base.clock.runUntilIdle();
    settle();
    EXPECT_EQ(card(*pane, fast.id)->actionButton()->current().text, "In use");

    CompletionRequest request;
    request.textBefore = QStringLiteral("Hello there");
    fake.host->complete(request, fast);
    fake.base.clock.advance(ModelPane::pollMs);
    EXPECT_EQ(pane->lastRunRow()->subtitleLabel()->text(),
              "Mox Fast answered in 84 ms (6 tokens, 180 of 190 prompt tokens reused from cache).");
    EXPECT_EQ(ModelPane::lastRunText(LocalEngineHost::LastRun{"Mox Fast", 12, 1, 0, 1}),
              "Mox Fast answered in 12 ms (1 token, 0 of 1 prompt token reused from cache).");
}

TEST_F(ModelPaneTest, StatusCardAndLicences)
{
    fake.status.isReady = false;
    fake.status.title = "No engine";
    auto pane = open();
    EXPECT_EQ(pane->statusRow()->titleLabel()->text(), "No engine");
    EXPECT_EQ(pane->statusBadge()->text(), "Not ready");
    EXPECT_EQ(pane->statusBadge()->kind(), Badge::Kind::warn);
    // With no model, the status points at this very page's models, not at the page by name.
    fake.status = CompletionEngine::noModelStatus();
    fake.base.clock.advance(ModelPane::pollMs);
    EXPECT_EQ(pane->statusRow()->subtitleLabel()->text(),
              "Download a Mox model below and Moxly writes with it, right on this computer.");
    fake.status = SettingsGalleryServices::readyStatus();
    fake.base.clock.advance(ModelPane::pollMs);
    EXPECT_EQ(pane->statusBadge()->text(), "Ready");

    // The licences row says what this build's update check asks for.
    const QString sent = ModelPane::sentText(UpdateConfiguration::build());
    EXPECT_TRUE(sent.contains("update checks ask")) << sent.toStdString();
    const auto labels = pane->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QLabel* l) { return l->text() == sent; }));

    EXPECT_FALSE(pane->licenseView()->isVisible());
    pane->licenseButton()->click();
    EXPECT_EQ(pane->licenseButton()->text(), "Hide");
    EXPECT_TRUE(pane->licenseView()->isVisible());
    EXPECT_EQ(pane->licenseLabel()->text(), ModelPane::licenseText());
    pane->licenseButton()->click();
    EXPECT_EQ(pane->licenseButton()->text(), "Read");
    EXPECT_FALSE(pane->licenseView()->isVisible());
}

// A click leaves the keyboard's focus on the clicked control, or on what replaced it: the key
// pressed next never starts another model's download.
TEST_F(ModelPaneTest, TheFocusStaysWithTheClickedDownload)
{
    const LocalModelSpec fast = ModelCatalog::fast(), lite = ModelCatalog::lite(), plus = ModelCatalog::plus();
    store.set(fast.id, ModelState::installed());
    settings.setEngine(fast.id);
    ModelPane pane(fake.services);
    pane.resize(676, 1500);
    pane.show();
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    ModelActionButton* action = card(pane, lite.id)->actionButton();
    ASSERT_EQ(action->current().text, "Download");
    ASSERT_EQ(card(pane, plus.id)->actionButton()->current().text, "Download");

    QTest::mouseClick(action->control(), Qt::LeftButton);
    ASSERT_EQ(store.installs, QStringList({lite.id}));
    store.set(lite.id, ModelState::preparing()); // the store's answer: the download begins
    settle();
    ASSERT_EQ(action->current().text, "Cancel");
    EXPECT_EQ(QApplication::focusWidget(), action->control());

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &pane;
        QTest::keyClick(target, key);
        settle();
    }
    EXPECT_EQ(store.installs, QStringList({lite.id})) << "no other model's download started";
}

class ModelCardTest : public ::testing::Test {
protected:
    test::UiScope ui;
    SettingsGalleryServices fake;
    FakeModelStore& store = fake.models;

    std::unique_ptr<ModelCard> make(const LocalModelSpec& spec, ModelStore& from)
    {
        auto card = std::make_unique<ModelCard>(spec, from, fake.base.services);
        test::grab(*card, {620, 260});
        return card;
    }
};

TEST_F(ModelCardTest, PillsAndLinesByMemory)
{
    {
        ScopedPhysicalMemory memory(8 * GB);
        auto lite = make(ModelCatalog::lite(), store);
        ASSERT_NE(lite->recommendedPill(), nullptr);
        EXPECT_EQ(lite->recommendedPill()->text(), "Recommended for 8 GB of memory");
        EXPECT_EQ(lite->liteLine(), nullptr);
        auto plus = make(ModelCatalog::plus(), store);
        ASSERT_NE(plus->warningLine(), nullptr);
        EXPECT_TRUE(plus->warningLine()->text().contains("Works best with 16 GB of memory or more (this computer has 8 GB)."));
        EXPECT_EQ(plus->recommendedPill(), nullptr);
    }
    ScopedPhysicalMemory memory(16 * GB);
    auto fast = make(ModelCatalog::fast(), store);
    ASSERT_NE(fast->recommendedPill(), nullptr);
    EXPECT_EQ(fast->recommendedPill()->text(), "Recommended");
    auto lite = make(ModelCatalog::lite(), store);
    ASSERT_NE(lite->liteLine(), nullptr);
    EXPECT_EQ(lite->liteLine()->text(), "Lite is the recommended pick for 8 GB of memory.");
    EXPECT_EQ(make(ModelCatalog::plus(), store)->warningLine(), nullptr);
}

TEST_F(ModelCardTest, MenuOnlyWhileInstalledAndDetailPerState)
{
    auto card = make(ModelCatalog::fast(), store);
    const std::pair<ModelState, bool> cases[] = {
        {ModelState::notInstalled(), false}, {ModelState::preparing(), false},
        {ModelState::downloading(5, 0), false}, {ModelState::verifying(), false},
        {ModelState::failed("The download failed."), false}, {ModelState::installed(), true},
    };
    for (const auto& [state, menu] : cases) {
        card->setState(state, false, false);
        EXPECT_EQ(card->menuButton()->isVisible(), menu) << state.debugDescription().toStdString();
    }
    card->setState(ModelState::downloading(5, 0), false, false);
    EXPECT_TRUE(card->progressBar()->isVisible());
    EXPECT_EQ(card->progressBar()->value(), 1);
    EXPECT_TRUE(card->progressLabel()->text().startsWith("500% · "));
    card->setState(ModelState::verifying(), false, false);
    EXPECT_FALSE(card->progressBar()->isVisible());
    EXPECT_EQ(card->detailLabel()->text(), "Checking the download…");
    card->setState(ModelState::failed("The download failed."), false, false);
    EXPECT_EQ(card->detailLabel()->text(), "The download failed.");
    EXPECT_EQ(card->detailLabel()->color(), ThemedLabel::toneColor(Tone::bad));
}

TEST_F(ModelCardTest, RemoveAndShowActAtOnce)
{
    const QString id = ModelCatalog::lite().id;
    store.set(id, ModelState::installed());
    auto card = make(ModelCatalog::lite(), store);
    const QList<QAction*> items = card->menu()->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "Check files");
    EXPECT_EQ(items[1]->text(), "Show in File Manager");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "Remove Mox Lite");
    items[1]->trigger();
    EXPECT_EQ(fake.base.reveals.revealed, QStringList({ModelManager::directory(id)}));
    items[3]->trigger();
    EXPECT_EQ(store.removals, QStringList({id}));
    EXPECT_EQ(store.state(id), ModelState::notInstalled());
}

// A store whose check finishes only when the test says so.
class HeldStore final : public ModelStore {
public:
    State state(const QString&) override { return State::installed(); }
    bool hasPartialDownload(const QString&) override { return false; }
    std::vector<LocalModelSpec> installedSpecs() override { return {}; }
    std::optional<ActiveDownload> activeDownload() override { return std::nullopt; }
    void install(const LocalModelSpec&) override {}
    void cancel(const QString&) override {}
    void remove(const QString&) override {}
    void verify(const QString&, std::function<void(std::optional<QString>)> completion) override { held = completion; }
    std::function<void(std::optional<QString>)> held;
};

TEST_F(ModelCardTest, ACardGoneMidCheckIsLeftAlone)
{
    HeldStore held;
    auto card = make(ModelCatalog::fast(), held);
    card->checkFiles();
    EXPECT_EQ(card->verifyMessage(), "Checking…");
    EXPECT_EQ(card->verifyLabel()->color(), ThemedLabel::toneColor(Tone::bad));
    card.reset();
    ASSERT_TRUE(held.held);
    held.held(std::nullopt);
}

class CheckFilesTest : public test::ModelStoreTest {
protected:
    test::UiScope ui;
    SettingsGalleryServices fake;
};

TEST_F(CheckFilesTest, HealthyAndDamagedModels)
{
    const LocalModelSpec lite = ModelCatalog::lite();
    installByHand(lite.id, {{"config.json", "{}"}, {"model.safetensors", QByteArray(64, 'w')}});
    ModelCard card(lite, store(), fake.base.services);
    test::grab(card, {620, 260});
    card.checkFiles();
    ASSERT_TRUE(main.waitFor([&] { return card.verifyMessage() != "Checking…"; }));
    EXPECT_EQ(card.verifyMessage(), "All files check out.");
    EXPECT_EQ(card.verifyLabel()->color(), ThemedLabel::toneColor(Tone::good));
    EXPECT_TRUE(card.verifyLabel()->isVisible());

    test::writeFile(modelFile(lite.id, "model.safetensors"), QByteArray(10, 'w'));
    card.checkFiles();
    ASSERT_TRUE(main.waitFor([&] { return card.verifyMessage() != "Checking…"; }));
    EXPECT_FALSE(card.verifyMessage()->startsWith("All files"));
    EXPECT_TRUE(card.verifyMessage()->contains("model.safetensors")) << card.verifyMessage()->toStdString();
    EXPECT_EQ(card.verifyLabel()->color(), ThemedLabel::toneColor(Tone::bad));
}

} // namespace
} // namespace moxly

// The model views' gallery entries: the offer card in each state of a download, and the action
// button's every look, each over a scripted store of its own.
#include "Core/Local/ModelCatalog.h"
#include "UI/Components/Aurora.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Gallery/FakeModelStore.h"
#include "UI/Gallery/Gallery.h"
#include "UI/Models/ModelActionButton.h"
#include "UI/Models/ModelOfferCard.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace moxly {

namespace {

struct Scripted {
    const char* caption;
    ModelState state;
    bool partial = false;
    bool active = false;
    bool loading = false;
};

std::vector<Scripted> scripts()
{
    return {
        {"not installed", ModelState::notInstalled()},
        {"partial download", ModelState::notInstalled(), true},
        {"preparing", ModelState::preparing()},
        {"downloading", ModelState::downloading(440'000'000, 880'000'000)},
        {"verifying", ModelState::verifying()},
        {"failed", ModelState::failed(QStringLiteral("Not enough disk space: the download needs 1.2 GB."))},
        {"installed", ModelState::installed()},
        {"installed, in use", ModelState::installed(), false, true},
        {"installed, waking up", ModelState::installed(), false, true, true},
    };
}

// An Aurora sheet that owns the stores its views observe.
class StoreSheet : public Aurora {
public:
    FakeModelStore& store(const Scripted& s, const QString& id)
    {
        stores_.push_back(std::make_unique<FakeModelStore>());
        FakeModelStore& store = *stores_.back();
        store.states.insert_or_assign(id, s.state);
        if (s.partial)
            store.partial.insert(id);
        return store;
    }

private:
    std::vector<std::unique_ptr<FakeModelStore>> stores_;
};

QWidget* offerCards(const UiServices& services)
{
    auto* sheet = new StoreSheet;
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    const LocalModelSpec spec = ModelCatalog::fast();
    for (const Scripted& s : scripts()) {
        if (s.active)
            continue; // the card never shows its model as the engine in use
        column->addWidget(new ThemedLabel(QString::fromUtf8(s.caption), Typography::style(TextStyle::caption), Tone::secondary));
        column->addWidget(new ModelOfferCard(spec, sheet->store(s, spec.id), services));
    }
    column->addStretch(1);
    return sheet;
}

QWidget* actionButtons(const UiServices& services)
{
    auto* sheet = new StoreSheet;
    auto* grid = new QGridLayout(sheet);
    grid->setContentsMargins(28, 28, 28, 28);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(14);
    const LocalModelSpec spec = ModelCatalog::lite();
    int row = 0;
    for (const Scripted& s : scripts()) {
        grid->addWidget(new ThemedLabel(QString::fromUtf8(s.caption), Typography::system(12), Tone::secondary), row, 0);
        auto* button = new ModelActionButton(spec, sheet->store(s, spec.id), *services.settings);
        button->setState(s.state, s.active, s.loading);
        grid->addWidget(button, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row, 1);
    return sheet;
}

} // namespace

void registerModelsGallery(Gallery& gallery)
{
    gallery.add(QStringLiteral("Models/OfferCard"), {640, 1000}, offerCards);
    gallery.add(QStringLiteral("Models/ActionButton"), {420, 460}, actionButtons);
}

} // namespace moxly

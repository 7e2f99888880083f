#pragma once
// The card that offers one downloadable model (the recommended one): the wagging mascot, the
// offer, a line that follows the store's progress (with a bar while bytes arrive) and the model's
// action button. It reads the model's state from the store on every redraw and redraws on each
// of the store's change announcements. When to show it is the caller's decision.
//
//     column->addWidget(new ModelOfferCard(ModelCatalog::recommended(), store, services));
#include "Core/Local/LocalModelSpec.h"
#include "Core/Local/ModelState.h"
#include "UI/Components/Card.h"

namespace moxly {

class LinearProgress;
class ModelActionButton;
class ModelStore;
class ThemedLabel;
struct UiServices;

class ModelOfferCard : public Card {
    Q_OBJECT
public:
    ModelOfferCard(const LocalModelSpec& spec, ModelStore& store, const UiServices& services, QWidget* parent = nullptr);

    static QString title(const LocalModelSpec& spec);
    // The line under the title for a state.
    static QString detail(const LocalModelSpec& spec, const ModelState& state);
    // The bar's share while downloading with a total of at least one byte; none otherwise.
    static std::optional<double> progress(const ModelState& state);

    // Reads the state again and redraws.
    void refresh();

    ThemedLabel* titleLabel() const { return title_; }
    ThemedLabel* detailLabel() const { return detail_; }
    LinearProgress* progressBar() const { return bar_; }
    ModelActionButton* actionButton() const { return action_; }

private:
    LocalModelSpec spec_;
    ModelStore& store_;
    ThemedLabel* title_;
    ThemedLabel* detail_;
    QWidget* barBox_;
    LinearProgress* bar_;
    ModelActionButton* action_;
};

} // namespace moxly

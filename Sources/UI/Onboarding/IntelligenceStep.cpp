#include "UI/Onboarding/IntelligenceStep.h"

#include "Core/Local/ModelCatalog.h"
#include "Core/Local/ModelStore.h"
#include "UI/Components/Badge.h"
#include "UI/Components/Card.h"
#include "UI/Components/IconTile.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/SymbolLabel.h"
#include "UI/Design/Poll.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Models/ModelOfferCard.h"
#include "UI/Onboarding/OnboardingServices.h"

#include <QVBoxLayout>

namespace moxly {

IntelligenceStep::IntelligenceStep(const OnboardingServices& services, QWidget* parent)
    : StepScaffold(*services.ui, QStringLiteral("cpu.fill"), Theme::violet(), QStringLiteral("Pick my brain"),
                   QStringLiteral("Moxly runs a language model right on your computer. No account, no subscription, no cloud."),
                   parent),
      services_(services),
      engine_(services.engineStatus ? services.engineStatus() : CompletionEngine::Status{})
{
    QVBoxLayout* column = content(14, 500, 8);
    auto* card = new Card(0);
    status_ = new SettingRow(QString(), QColor(), QString(), QString(), nullptr);
    card->addWidget(status_);
    column->addWidget(card);

    offer_ = new ModelOfferCard(ModelCatalog::recommended(), *services.models, *services.ui);
    column->addWidget(offer_);

    auto* privacy = new SymbolLabel(QStringLiteral("lock.fill"), QStringLiteral("Your words never leave this computer, and it works offline."),
                                    Typography::style(TextStyle::callout));
    column->addWidget(privacy, 0, Qt::AlignHCenter);

    // The status is read again with the store's change: its download figure and the card's are
    // of the same moment.
    Refresh::onChange(this, services.models, &ModelStore::changed, [this] {
        if (services_.engineStatus)
            engine_ = services_.engineStatus();
        refresh();
    });
    new Poll(this, *services.ui->scheduler, pollMs, [this] {
        if (services_.engineStatus)
            engine_ = services_.engineStatus();
        refresh();
    });
    refresh();
}

void IntelligenceStep::refresh()
{
    const bool ready = engine_.isReady;
    status_->tile()->setSymbol(ready ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("exclamationmark.triangle.fill"));
    status_->tile()->setTint(ready ? Theme::good() : Theme::warn());
    status_->setTitle(engine_.title);
    status_->setSubtitle(engine_.detail);
    auto* badge = qobject_cast<Badge*>(status_->trailing());
    if (ready && !badge)
        status_->setTrailing(new Badge(QStringLiteral("Ready"), Badge::Kind::good));
    else if (!ready && status_->trailing())
        status_->setTrailing(nullptr);
    Refresh::setVisible(offer_, services_.models->installedSpecs().empty());
}

} // namespace moxly

#include "UI/Models/ModelOfferCard.h"

#include "Core/Local/ModelStore.h"
#include "Support/ByteCountText.h"
#include "Support/CountText.h"
#include "UI/Components/LinearProgress.h"
#include "UI/Components/Mascot.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Models/ModelActionButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace moxly {

QString ModelOfferCard::title(const LocalModelSpec& spec)
{
    return QStringLiteral("Get ") + spec.name + QStringLiteral(" for faster, sharper suggestions");
}

QString ModelOfferCard::detail(const LocalModelSpec& spec, const ModelState& state)
{
    const QString size = ByteCountText::file(spec.approxBytes);
    switch (state.kind()) {
    case ModelState::Kind::downloading:
        return QStringLiteral("Downloading… ") + QString::number(state.percent()) + QStringLiteral("% of ") + size
            + QStringLiteral(". You can keep using Mox meanwhile.");
    case ModelState::Kind::failed:
        return state.message();
    case ModelState::Kind::verifying:
        return QStringLiteral("Checking the download…");
    case ModelState::Kind::installed:
        return spec.name + QStringLiteral(" is installed.");
    case ModelState::Kind::notInstalled:
    case ModelState::Kind::preparing:
        break;
    }
    QString article = CountText::article(size);
    article[0] = article[0].toUpper();
    return article + u' ' + size
        + QStringLiteral(" download that runs entirely on this computer. Linux has no system model, so "
                         "suggestions start once it's here.");
}

std::optional<double> ModelOfferCard::progress(const ModelState& state)
{
    if (state.kind() != ModelState::Kind::downloading || state.total() < 1)
        return std::nullopt;
    return std::min(1.0, double(state.received()) / double(state.total()));
}

ModelOfferCard::ModelOfferCard(const LocalModelSpec& spec, ModelStore& store, const UiServices& services, QWidget* parent)
    : Card(16, parent), spec_(spec), store_(store)
{
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new Mascot(services, 54, true), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addStretch(1); // the lines stay together, centred against the mascot
    title_ = new ThemedLabel(title(spec), Typography::rounded(14.5, QFont::DemiBold));
    title_->setWordWrap(true);
    detail_ = new ThemedLabel(QString(), Typography::system(12), Tone::secondary);
    detail_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    barBox_ = new QWidget;
    auto* barColumn = new QVBoxLayout(barBox_);
    barColumn->setContentsMargins(0, 4, 0, 0);
    bar_ = new LinearProgress(Theme::indigo());
    barColumn->addWidget(bar_);
    texts->addWidget(barBox_);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addSpacing(8);

    action_ = new ModelActionButton(spec, store, *services.settings);
    row->addWidget(action_, 0, Qt::AlignVCenter);
    addWidget(body);

    Refresh::onChange(this, &store, &ModelStore::changed, [this] { refresh(); });
    refresh();
}

void ModelOfferCard::refresh()
{
    const ModelState state = store_.state(spec_.id);
    Refresh::setText(detail_, detail(spec_, state));
    const std::optional<double> share = progress(state);
    Refresh::setVisible(barBox_, share.has_value());
    if (share)
        bar_->setValue(*share);
    action_->setState(state, false, false);
}

} // namespace moxly

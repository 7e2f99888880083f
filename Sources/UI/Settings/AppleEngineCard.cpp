#include "UI/Settings/AppleEngineCard.h"

#include "UI/Components/Badge.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/IconTile.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace moxly {

QString AppleEngineCard::statusLine(CompletionEngine::AppleStatus status)
{
    switch (status) {
    case CompletionEngine::AppleStatus::ready:
        return {};
    case CompletionEngine::AppleStatus::notEnabled:
        return QStringLiteral("The system model is turned off");
    case CompletionEngine::AppleStatus::notEligible:
        return QStringLiteral("Linux has no system model");
    case CompletionEngine::AppleStatus::downloading:
        return QStringLiteral("The system model is downloading");
    case CompletionEngine::AppleStatus::unknown:
        break;
    }
    return QStringLiteral("The system model is unavailable");
}

AppleEngineCard::AppleEngineCard(std::function<void()> use, QWidget* parent) : Card(16, parent), use_(std::move(use))
{
    row_ = new QHBoxLayout;
    row_->setSpacing(14);
    row_->addWidget(new IconTile(QStringLiteral("apple.intelligence"), Theme::violet(), 38), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new ThemedLabel(CompletionEngine::systemModelName(), Typography::rounded(15, QFont::Bold)));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* about = new ThemedLabel(QStringLiteral("A language model that comes with the operating system would write here "
                                                 "without a download. Moxly uses a downloaded Mox model instead."),
                                  Typography::system(12), Tone::secondary);
    about->setWordWrap(true);
    texts->addWidget(about);
    status_ = new ThemedLabel(QString(), Typography::system(11.5, QFont::DemiBold));
    status_->setTone(Tone::warn);
    status_->setWordWrap(true);
    texts->addWidget(status_);
    row_->addLayout(texts, 1);
    row_->addSpacing(8);
    column()->addLayout(row_);
}

void AppleEngineCard::show(CompletionEngine::AppleStatus status, bool active)
{
    const bool ready = status == CompletionEngine::AppleStatus::ready;
    Refresh::setText(status_, statusLine(status));
    Refresh::setVisible(status_, !ready);
    // A model that is not there is never "in use", even while the engine setting names it.
    active = active && ready;

    const QString key = active ? QStringLiteral("inUse") : ready ? QStringLiteral("use") : QString();
    if (key == trailingKey_)
        return;
    trailingKey_ = key;
    if (trailing_) {
        row_->removeWidget(trailing_);
        trailing_->hide();
        trailing_->deleteLater();
        trailing_ = nullptr;
    }
    if (active) {
        trailing_ = new Badge(QStringLiteral("In use"), Badge::Kind::good);
    } else if (ready) {
        auto* button = new BrandButton(QStringLiteral("Use"), false);
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (use_)
                use_();
        });
        trailing_ = button;
    }
    if (trailing_)
        row_->addWidget(trailing_, 0, Qt::AlignTop);
}

} // namespace moxly

#include "UI/Onboarding/ScreenStep.h"

#include "UI/Components/BrandButton.h"
#include "UI/Components/Card.h"
#include "UI/Components/SymbolLabel.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/PermissionRequests.h"
#include "UI/Design/Poll.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Onboarding/CappedWidth.h"
#include "UI/Onboarding/OnboardingServices.h"

#include <QVBoxLayout>

namespace moxly {

ScreenStep::ScreenStep(const OnboardingServices& services, QWidget* parent)
    : StepScaffold(*services.ui, QStringLiteral("camera.viewfinder"), Theme::rgb(0.12, 0.72, 0.78),
                   QStringLiteral("See What You See"),
                   QStringLiteral("Optional: let Moxly read the text on your screen with on-device OCR, so suggestions match "
                                  "the email, chat or page you're replying to."),
                   parent),
      services_(services),
      granted_(services.permissions->screenAccess())
{
    QVBoxLayout* column = content(14, 0, 6);

    grantedLabel_ = new SymbolLabel(QStringLiteral("checkmark.circle.fill"),
                                    QStringLiteral("Screen capture allowed — Moxly can read your screen."),
                                    Typography::style(TextStyle::title3, QFont::DemiBold));
    grantedLabel_->setColor(Theme::good());
    column->addWidget(grantedLabel_, 0, Qt::AlignHCenter);

    request_ = new BrandButton(QStringLiteral("Enable Screen Reading"), true);
    request_->setSymbol(QStringLiteral("camera.viewfinder"));
    request_->setMinimumWidth(200);
    connect(request_, &QAbstractButton::clicked, this, [this] { services_.permissions->requestScreenRecording(); });
    column->addWidget(request_, 0, Qt::AlignHCenter);

    relaunchNote_ = new ThemedLabel(QStringLiteral("You can skip this and enable it later in Settings → Context."),
                                    Typography::style(TextStyle::caption), Tone::secondary);
    relaunchNote_->setWordWrap(true);
    relaunchNote_->setAlignment(Qt::AlignHCenter);
    column->addWidget(new CappedWidth(relaunchNote_, 440), 0, Qt::AlignHCenter);

    auto* card = new Card(14);
    card->column()->setSpacing(8);
    card->addWidget(new SymbolLabel(QStringLiteral("lock.fill"), QStringLiteral("A screenshot is read on this computer, then discarded."),
                                    Typography::system(12.5)),
                    0);
    card->addWidget(new SymbolLabel(QStringLiteral("icloud.slash"), QStringLiteral("Nothing is saved, uploaded or shared."),
                                    Typography::system(12.5)));
    for (QWidget* label : card->findChildren<SymbolLabel*>())
        card->column()->setAlignment(label, Qt::AlignLeft);
    column->addWidget(new CappedWidth(card, 440), 0, Qt::AlignHCenter);

    new Poll(this, *services.ui->scheduler, pollMs, [this] {
        granted_ = services_.permissions->screenAccess();
        refresh();
    });
    refresh();
}

void ScreenStep::refresh()
{
    Refresh::setVisible(grantedLabel_, granted_);
    Refresh::setVisible(request_, !granted_);
    Refresh::setVisible(relaunchNote_->parentWidget(), !granted_);
}

} // namespace moxly

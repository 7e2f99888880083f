#include "UI/Onboarding/ScreenStep.h"

#include "Core/Settings/Settings.h"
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

    const QFont stateFont = Typography::style(TextStyle::title3, QFont::DemiBold);
    onLabel_ = new SymbolLabel(QStringLiteral("checkmark.circle.fill"),
                               QStringLiteral("Screen reading is on \u2014 Moxly reads the window you're typing in."), stateFont);
    onLabel_->setTone(Tone::good);
    column->addWidget(onLabel_, 0, Qt::AlignHCenter);
    waitingLabel_ = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                    QStringLiteral("Screen reading is on. It starts once the desktop allows screen capture."),
                                    stateFont, Tone::primary);
    column->addWidget(waitingLabel_, 0, Qt::AlignHCenter);

    turnOn_ = new BrandButton(QStringLiteral("Turn On Screen Reading"), true);
    turnOn_->setSymbol(QStringLiteral("camera.viewfinder"));
    turnOn_->setMinimumWidth(200);
    connect(turnOn_, &QAbstractButton::clicked, this, [this] {
        if (!granted_)
            services_.permissions->requestScreenRecording();
        services_.ui->settings->setUseScreenshotContext(true);
    });
    column->addWidget(turnOn_, 0, Qt::AlignHCenter);

    note_ = new ThemedLabel(QString(), Typography::style(TextStyle::caption), Tone::secondary);
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignHCenter);
    column->addWidget(new CappedWidth(note_, 440), 0, Qt::AlignHCenter);

    auto* card = new Card(14);
    card->column()->setSpacing(8);
    card->addWidget(new SymbolLabel(QStringLiteral("lock.fill"), QStringLiteral("A screenshot is read on this computer, then discarded."),
                                    Typography::system(12.5)),
                    0);
    card->addWidget(new SymbolLabel(QStringLiteral("icloud.slash"),
                                    QStringLiteral("The screenshot and its text are never saved or sent."),
                                    Typography::system(12.5)));
    for (QWidget* label : card->findChildren<SymbolLabel*>())
        card->column()->setAlignment(label, Qt::AlignLeft);
    column->addWidget(new CappedWidth(card, 440), 0, Qt::AlignHCenter);

    // The setting may change here or in the settings window.
    Refresh::onChange(this, services.ui->settings, &Settings::willChange, [this] { refresh(); });
    new Poll(this, *services.ui->scheduler, pollMs, [this] {
        granted_ = services_.permissions->screenAccess();
        refresh();
    });
    refresh();
}

void ScreenStep::refresh()
{
    const bool on = services_.ui->settings->useScreenshotContext();
    Refresh::setVisible(onLabel_, on && granted_);
    Refresh::setVisible(waitingLabel_, on && !granted_);
    Refresh::setVisible(turnOn_, !on);
    Refresh::setText(note_, on ? QStringLiteral("Turn it off any time in Settings \u2192 Context.")
                               : QStringLiteral("You can skip this and turn it on later in Settings \u2192 Context."));
}

} // namespace moxly

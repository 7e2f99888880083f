#include "UI/Settings/ContextPane.h"

#include "Core/Settings/Settings.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/Card.h"
#include "UI/Components/RowDivider.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/Toggle.h"
#include "UI/Components/ToggleRow.h"
#include "UI/Design/Poll.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/UiServices.h"
#include "UI/Design/PermissionRequests.h"
#include "UI/Design/PrivacyNote.h"
#include "UI/Settings/SettingsServices.h"

#include <QHBoxLayout>

namespace moxly {

ContextPane::ContextPane(const SettingsServices& services, QWidget* parent)
    : BoundPane(services, QStringLiteral("Context"), QStringLiteral("What Moxly looks at so suggestions fit the moment."), true,
                parent),
      screenOK_(services.permissions->screenAccess())
{
    auto* window = bindToggle(new ToggleRow(QStringLiteral("text.viewfinder"), Theme::rgb(0.12, 0.72, 0.78),
                                            QStringLiteral("Read text in the window"),
                                            QStringLiteral("The email thread, document or chat you're in, read through "
                                                           "Accessibility.")),
                              &Settings::useWindowContext, &Settings::setUseWindowContext);
    auto* screen = bindToggle(
        new ToggleRow(QStringLiteral("camera.viewfinder"), Theme::indigo(), QStringLiteral("Read the screen with OCR"),
                      QStringLiteral("Takes a quick on-device screenshot of the window and recognizes its text — great for "
                                     "apps that don't expose theirs. Never saved or sent anywhere.")),
        &Settings::useScreenshotContext, &Settings::setUseScreenshotContext);
    auto* clipboard = bindToggle(new ToggleRow(QStringLiteral("doc.on.clipboard.fill"), Theme::warn(),
                                               QStringLiteral("Use recently copied text"),
                                               QStringLiteral("Handy when replying about something you just copied. "
                                                              "Password-manager copies are always ignored.")),
                                 &Settings::useClipboard, &Settings::setUseClipboard);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    auto* grant = new BrandButton(QStringLiteral("Grant"), true);
    auto* relaunch = new BrandButton(QStringLiteral("Relaunch"), false);
    connect(grant, &QAbstractButton::clicked, this, [this] { services_.permissions->requestScreenRecording(); });
    connect(relaunch, &QAbstractButton::clicked, this, [this] {
        if (services_.relaunch)
            services_.relaunch();
    });
    buttonRow->addWidget(grant);
    buttonRow->addWidget(relaunch);
    warning_ = new SettingRow(QStringLiteral("exclamationmark.triangle.fill"), Theme::warn(),
                              QStringLiteral("Screen capture access needed"),
                              QStringLiteral("Grant it in the desktop's settings, then relaunch Moxly so it applies."), buttons);

    auto* card = rowsCard({window, screen});
    warningDivider_ = new RowDivider;
    card->addWidget(warningDivider_);
    card->addWidget(warning_);
    card->addWidget(new RowDivider);
    card->addWidget(clipboard);
    addContent(card);

    privacy_ = new SettingRow(QStringLiteral("lock.shield.fill"), Theme::good(),
                              QStringLiteral("Everything stays on this computer"),
                              QStringLiteral("Window text, screenshots and copied text are used only to build the "
                                             "next suggestion with the on-device model, and are never saved. ")
                                  + PrivacyNote::keptOnThisComputer(),
                              nullptr);
    addContent(rowsCard({privacy_}));

    // The switch shows or hides the warning at once, not at the next poll.
    connect(screen->toggle(), &QAbstractButton::toggled, this, [this] { refreshed(); });
    new Poll(this, *services.ui->scheduler, pollMs, [this] {
        screenOK_ = services_.permissions->screenAccess();
        refreshed();
    });
    refreshed();
}

bool ContextPane::warningShown() const { return !warning_->isHidden(); }

void ContextPane::refreshed()
{
    const bool warn = settings_.useScreenshotContext() && !screenOK_;
    Refresh::setVisible(warningDivider_, warn);
    Refresh::setVisible(warning_, warn);
}

} // namespace moxly

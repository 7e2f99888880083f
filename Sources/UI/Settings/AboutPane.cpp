#include "UI/Settings/AboutPane.h"

#include "Core/Settings/Settings.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/BrandMark.h"
#include "UI/Components/Card.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Settings/SettingsServices.h"
#include "UI/Settings/UpdateFeed.h"

#include <QHBoxLayout>

namespace moxly {

QString AboutPane::updateLine(const UpdateState& state, bool canReplaceItself, bool automaticUpdates)
{
    switch (state.kind()) {
    case UpdateState::Kind::idle:
        if (!canReplaceItself)
            return UpdateFeed::cannotReplaceLine();
        return automaticUpdates ? QStringLiteral("Updates install automatically.")
                                : QStringLiteral("Automatic updates are off: updates install only when you ask.");
    case UpdateState::Kind::checking:
        return QStringLiteral("Checking for updates…");
    case UpdateState::Kind::upToDate:
        return QStringLiteral("You're on the latest version.");
    case UpdateState::Kind::available:
        return QStringLiteral("Version ") + state.version() + QStringLiteral(" is available.");
    case UpdateState::Kind::downloading:
        return QStringLiteral("Downloading ") + state.version() + QStringLiteral("…");
    case UpdateState::Kind::ready:
        return QStringLiteral("Version ") + state.version() + QStringLiteral(" is ready to install.");
    case UpdateState::Kind::failed:
        return state.message();
    }
    return {};
}

QString AboutPane::updateLine() const
{
    return updateLine(services_.updates->state(), services_.updates->canReplaceItself(),
                      services_.ui->settings->automaticUpdates());
}

AboutPane::AboutPane(const SettingsServices& services, QWidget* parent)
    : PaneScaffold(*services.ui, QStringLiteral("About"), QString(), true, parent), services_(services)
{
    auto* card = new Card(28);
    QVBoxLayout* stack = card->column();
    stack->setSpacing(14);
    auto centred = [stack](QWidget* w) { stack->addWidget(w, 0, Qt::AlignHCenter); };
    centred(new BrandMark(*services.ui, 92));
    auto* name = new ThemedLabel(QStringLiteral("Moxly"), Typography::rounded(30, QFont::Bold));
    centred(name);
    version_ = new ThemedLabel(QString(), Typography::system(13, QFont::Medium), Tone::secondary);
    centred(version_);
    auto* description = new ThemedLabel(
        QStringLiteral("Autocomplete and corrections everywhere you type, powered by on-device models.\n"
                       "Private by design: everything happens on this computer."),
        Typography::system(13.5), Tone::secondary);
    description->setAlignment(Qt::AlignHCenter);
    description->setWordWrap(true);
    stack->addWidget(description);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    update_ = new BrandButton(QString(), true);
    connect(update_, &QAbstractButton::clicked, this, [this] {
        if (services_.updates->state().kind() == UpdateState::Kind::ready)
            services_.updates->installNow();
        else
            services_.updates->check(true);
    });
    practice_ = new BrandButton(QStringLiteral("Practice"), false);
    connect(practice_, &QAbstractButton::clicked, this, [this] {
        if (services_.showPractice)
            services_.showPractice();
    });
    tour_ = new BrandButton(QStringLiteral("Welcome Tour"), false);
    connect(tour_, &QAbstractButton::clicked, this, [this] {
        if (services_.showOnboarding)
            services_.showOnboarding();
    });
    buttons->addWidget(update_);
    buttons->addWidget(practice_);
    buttons->addWidget(tour_);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    line_ = new ThemedLabel(QString(), Typography::system(12), Tone::secondary);
    line_->setAlignment(Qt::AlignHCenter);
    line_->setWordWrap(true);
    stack->addWidget(line_);
    addContent(card);

    connect(services.updates, &UpdateFeed::stateChanged, this, [this] { refresh(); });
    Refresh::onChange(this, services.ui->settings, &Settings::willChange, [this] { refresh(); });
    refresh();
}

void AboutPane::refresh()
{
    const UpdateState state = services_.updates->state();
    Refresh::setText(version_, QStringLiteral("Version ") + services_.updates->currentVersion());
    const bool ready = state.kind() == UpdateState::Kind::ready;
    const QString text = ready ? QStringLiteral("Restart to Update to ") + state.version() : QStringLiteral("Check for Updates");
    if (update_->text() != text) {
        update_->setText(text);
        update_->updateGeometry();
    }
    Refresh::setEnabled(update_, state.kind() != UpdateState::Kind::checking);
    Refresh::setText(line_, updateLine());
}

} // namespace moxly

#include "UI/Settings/ModelPane.h"

#include "Support/CountText.h"
#include "Core/Local/ModelCatalog.h"
#include "Core/Local/ModelManager.h"
#include "Core/Local/ModelStore.h"
#include "Core/Settings/Settings.h"
#include "Core/Update/UpdateConfiguration.h"
#include "Support/AppPaths.h"
#include "UI/Components/Badge.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/Card.h"
#include "UI/Components/RowDivider.h"
#include "UI/Components/SectionLabel.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/Toggle.h"
#include "UI/Components/ToggleRow.h"
#include "UI/Design/FileReveal.h"
#include "UI/Design/Poll.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Models/ModelOfferCard.h"
#include "UI/Settings/AppleEngineCard.h"
#include "UI/Settings/ModelCard.h"
#include "UI/Settings/SettingsServices.h"

#include <QDir>
#include <QScrollArea>
#include <cmath>

namespace moxly {

QString ModelPane::lastRunText(const std::optional<LocalEngineHost::LastRun>& lastRun)
{
    if (!lastRun)
        return QStringLiteral("Nothing yet. Type somewhere and Mox will show how quickly it answered.");
    const double ms = std::trunc(lastRun->ms);
    const QString msText = std::isfinite(ms) && std::fabs(ms) < 9.0e15 ? QString::number(int64_t(ms))
                                                                         : QString::number(ms, 'f', 0);
    return lastRun->engine + QStringLiteral(" answered in ") + msText + QStringLiteral(" ms (") +
           CountText::of(lastRun->tokens, QStringLiteral("token"), QStringLiteral("tokens")) + QStringLiteral(", ") +
           QString::number(lastRun->reused) + QStringLiteral(" of ") +
           CountText::of(lastRun->prompt, QStringLiteral("prompt token"), QStringLiteral("prompt tokens")) +
           QStringLiteral(" reused from cache).");
}

QString ModelPane::folderText(int ramGB)
{
    const QString folder = AppPaths::displayPath(QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("Models")));
    return folder + QStringLiteral(". Unused models are unloaded after ") +
           QString::number(int(LocalEngineHost::idleMinutes(ramGB))) + QStringLiteral(" idle minutes to free memory.");
}

QString ModelPane::librariesParagraph()
{
    return QStringLiteral("Moxly runs the models with its own runtime. To read their tokenizers it uses PCRE2 (BSD "
                          "3-Clause License), utf8proc (MIT License) and JSON for Modern C++ by Niels Lohmann (MIT "
                          "License).");
}

QString ModelPane::sentText(const UpdateConfiguration& updates)
{
    const QString models = QStringLiteral("Models are open-weight and downloaded from Hugging Face on request");
    const QString nothingElse = QStringLiteral(". Nothing else is ever sent.");
    // The release feed is sent the running version (as the user agent); GitHub is asked through
    // its interface or its command-line client, without it.
    QStringList asked;
    if (updates.feedURL.isValid() && !updates.feedURL.host().isEmpty())
        asked << updates.feedURL.host() + QStringLiteral(" (sending this version's number)");
    if (!updates.repository.isEmpty())
        asked << QStringLiteral("GitHub");
    if (asked.isEmpty())
        return models + nothingElse;
    return models + QStringLiteral("; update checks ask ") + asked.join(QStringLiteral(" and ")) +
           QStringLiteral(" for the latest release") + nothingElse;
}

QString ModelPane::licenseText()
{
    QStringList attributions;
    for (const LocalModelSpec& spec : ModelCatalog::all())
        attributions << spec.name + QStringLiteral(": ") + spec.attribution;
    return attributions.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n") + librariesParagraph() +
           QStringLiteral("\n\n") + ModelCatalog::apacheLicenseText();
}

ModelPane::ModelPane(const SettingsServices& services, QWidget* parent)
    : BoundPane(services, QStringLiteral("Model"),
                QStringLiteral("Pick the brain behind Mox's suggestions. It all runs on this computer."), true, parent),
      status_(services.engineStatus ? services.engineStatus() : CompletionEngine::Status{}),
      appleStatus_(services.appleStatus ? services.appleStatus() : CompletionEngine::AppleStatus::unknown),
      lastRun_(services.engineHost->lastRun())
{
    ModelStore& store = *services.models;

    statusBadge_ = new Badge(QString(), Badge::Kind::good);
    statusRow_ = new SettingRow(QStringLiteral("cpu.fill"), Theme::rgb(0.55, 0.40, 0.95), QString(), QString(), statusBadge_);
    addContent(rowsCard({statusRow_}));

    offer_ = new ModelOfferCard(ModelCatalog::recommended(), store, *services.ui);
    addContent(offer_);

    addContent(new SectionLabel(QStringLiteral("Engines")));
    automatic_ = new ToggleRow(QStringLiteral("wand.and.stars"), Theme::indigo(), QStringLiteral("Choose automatically"),
                               QStringLiteral("Uses your best downloaded Mox model. Linux has no system model to fall back on."));
    connect(automatic_->toggle(), &Toggle::toggled, this, &ModelPane::setAutomatic);
    addContent(rowsCard({automatic_}));

    apple_ = new AppleEngineCard([this] { settings_.setEngine(QStringLiteral("apple")); });
    addContent(apple_);
    for (const LocalModelSpec& spec : ModelCatalog::all()) {
        auto* card = new ModelCard(spec, store, *services.ui);
        cards_ << card;
        addContent(card);
    }

    addContent(new SectionLabel(QStringLiteral("Under the hood")));
    lastRunRow_ = new SettingRow(QStringLiteral("speedometer"), Theme::good(), QStringLiteral("Last suggestion"), QString(),
                                 nullptr);
    showFolder_ = new BrandButton(QStringLiteral("Show"), false);
    connect(showFolder_, &QAbstractButton::clicked, this, [this] {
        const QString root = ModelManager::root();
        QDir().mkpath(root); // a failure is left to the file manager
        services_.ui->fileReveal->reveal(root);
    });
    folderRow_ = new SettingRow(QStringLiteral("folder.fill"), Theme::white(0.5), QStringLiteral("Models live on this computer"),
                                folderText(ModelCatalog::physicalRAMGB()), showFolder_);
    licenseButton_ = new BrandButton(QStringLiteral("Read"), false);
    connect(licenseButton_, &QAbstractButton::clicked, this, [this] {
        showLicense_ = !showLicense_;
        refreshed();
    });
    auto* licenses = new SettingRow(QStringLiteral("doc.text.fill"), Theme::rgb(0.12, 0.72, 0.78),
                                    QStringLiteral("Open-source licenses"),
                                    sentText(UpdateConfiguration::build()),
                                    licenseButton_);
    Card* hood = rowsCard({lastRunRow_, folderRow_, licenses});
    licenseView_ = new QScrollArea;
    licenseView_->setFixedHeight(200);
    licenseView_->setWidgetResizable(true);
    licenseView_->setFrameShape(QFrame::NoFrame);
    licenseView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    licenseView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    licenseView_->viewport()->setAutoFillBackground(false);
    licenseLabel_ = new ThemedLabel(QString(), Typography::mono(10.5), Tone::secondary);
    licenseLabel_->setWordWrap(true);
    licenseLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    licenseLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    licenseLabel_->setContentsMargins(14, 14, 14, 14);
    licenseView_->setWidget(licenseLabel_);
    // The card shows through (setWidget turns the label's filling on). No style sheet: a widget
    // with one keeps the palette it was polished with when the appearance changes.
    licenseLabel_->setAutoFillBackground(false);
    licenseView_->hide();
    hood->addWidget(licenseView_);
    addContent(hood);

    // The status is read again with the cards, so that the header and the card of a download
    // show the same figure.
    Refresh::onChange(this, &store, &ModelStore::changed, [this] {
        if (services_.engineStatus)
            status_ = services_.engineStatus();
        refreshed();
    });
    new Poll(this, *services.ui->scheduler, pollMs, [this] { poll(); });
    refreshed();
}

QString ModelPane::activeID() const
{
    const auto resolved = services_.engineHost->resolvedSpec();
    return resolved ? resolved->id : QStringLiteral("apple");
}

void ModelPane::setAutomatic(bool on)
{
    if (on) {
        settings_.setEngine(QStringLiteral("auto"));
    } else {
        // Asked while the setting still reads "auto", so the engine that serves now stays.
        settings_.setEngine(activeID());
    }
    Refresh::setChecked(automatic_->toggle(), settings_.engine() == QLatin1String("auto"));
}

void ModelPane::poll()
{
    if (services_.engineStatus)
        status_ = services_.engineStatus();
    if (services_.appleStatus)
        appleStatus_ = services_.appleStatus();
    lastRun_ = services_.engineHost->lastRun();
    refreshed();
}

QString ModelPane::statusDetail(const CompletionEngine::Status& status)
{
    // Elsewhere the way to a model names this page; here the models are just below.
    if (status.detail == CompletionEngine::noModelStatus().detail)
        return QStringLiteral("Download a Mox model below and Moxly writes with it, right on this computer.");
    return status.detail;
}

void ModelPane::refreshed()
{
    ModelStore& store = *services_.models;
    LocalEngineHost& host = *services_.engineHost;

    statusRow_->setTitle(status_.title);
    statusRow_->setSubtitle(statusDetail(status_));
    statusBadge_->setText(status_.isReady ? QStringLiteral("Ready") : QStringLiteral("Not ready"));
    statusBadge_->setKind(status_.isReady ? Badge::Kind::good : Badge::Kind::warn);

    Refresh::setVisible(offer_, store.installedSpecs().empty() && !store.activeDownload());
    Refresh::setChecked(automatic_->toggle(), settings_.engine() == QLatin1String("auto"));

    const QString active = activeID();
    apple_->show(appleStatus_, active == QLatin1String("apple"));
    // A system without a system model gets no card for it (the automatic choice says it has none).
    Refresh::setVisible(apple_, appleStatus_ != CompletionEngine::AppleStatus::notEligible);
    const LocalEngineHost::State hostState = host.state();
    for (ModelCard* card : cards_) {
        const QString& id = card->spec().id;
        card->setState(store.state(id), active == id, hostState.is(LocalEngineHost::State::Kind::loading, id));
    }

    lastRunRow_->setSubtitle(lastRunText(lastRun_));
    if (licenseButton_->text() != (showLicense_ ? QStringLiteral("Hide") : QStringLiteral("Read")))
        licenseButton_->setText(showLicense_ ? QStringLiteral("Hide") : QStringLiteral("Read"));
    if (showLicense_ && licenseLabel_->text().isEmpty())
        licenseLabel_->setText(licenseText());
    else if (!showLicense_ && !licenseLabel_->text().isEmpty())
        licenseLabel_->clear();
    Refresh::setVisible(licenseView_, showLicense_);
}

} // namespace moxly

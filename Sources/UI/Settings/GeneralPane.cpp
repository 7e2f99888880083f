#include "UI/Settings/GeneralPane.h"

#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "UI/Components/Badge.h"
#include "UI/Components/Card.h"
#include "UI/Components/IconTile.h"
#include "UI/Components/Mascot.h"
#include "UI/Components/SectionLabel.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/Toggle.h"
#include "UI/Components/ToggleRow.h"
#include "UI/Design/Poll.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Menu/MenuHeaderView.h"
#include "UI/Design/PermissionRequests.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsServices.h"
#include "UI/Settings/StatTile.h"
#include "UI/Settings/TrailingControl.h"
#include "UI/Settings/UpdateFeed.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace moxly {

namespace {

const QColor blue = Theme::rgb(0.25, 0.52, 1.0);

} // namespace

QString GeneralPane::heroTitle(bool trusted, const CompletionEngine::Status& status, bool enabled, bool paused)
{
    if (!trusted)
        return QStringLiteral("Mox needs one permission");
    if (!status.isReady)
        return QStringLiteral("Mox needs an engine");
    if (enabled && paused)
        return QStringLiteral("Mox is taking a break");
    if (enabled)
        return QStringLiteral("Mox is ready to help!");
    return QStringLiteral("Mox is napping");
}

QString GeneralPane::heroDetail(bool trusted, const CompletionEngine::Status& status, bool enabled)
{
    if (!trusted)
        return QStringLiteral("Grant Accessibility access below to start.");
    if (status.isReady && enabled)
        return QStringLiteral("Suggestions and corrections appear as you type, in every app.");
    if (status.isReady)
        return QStringLiteral("Flip the switch to wake Mox up and bring suggestions back.");
    return status.detail;
}

bool GeneralPane::rocks(bool trusted, const CompletionEngine::Status& status, bool enabled, bool paused)
{
    return trusted && status.isReady && enabled && !paused;
}

QString GeneralPane::timeSaved(int64_t charsAccepted) { return MenuHeaderView::minutesString(double(charsAccepted) / 200.0); }

GeneralPane::GeneralPane(const SettingsServices& services, QWidget* parent)
    : BoundPane(services, QStringLiteral("General"), QStringLiteral("Everything runs on this computer. Nothing you type leaves it."),
                false, parent),
      status_(services.engineStatus ? services.engineStatus() : CompletionEngine::Status{}),
      trusted_(services.permissions->isTrusted()),
      screenOK_(services.permissions->screenAccess())
{
    // Hero.
    auto* heroCard = new Card(20);
    hero_ = new QWidget;
    auto* heroRow = new QHBoxLayout(hero_);
    heroRow->setContentsMargins(0, 0, 0, 0);
    heroRow->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    heroTitle_ = new ThemedLabel(QString(), Typography::rounded(18, QFont::DemiBold));
    heroDetail_ = new ThemedLabel(QString(), Typography::system(12.5), Tone::secondary);
    heroDetail_->setWordWrap(true);
    // Centred by stretches: the mascot makes the row taller than the two lines, and the extra
    // height goes above and below them, not between.
    texts->addStretch(1);
    texts->addWidget(heroTitle_);
    texts->addWidget(heroDetail_);
    texts->addStretch(1);
    heroRow->addLayout(texts, 1);
    master_ = new Toggle;
    master_->setAccessibleName(QStringLiteral("Completions"));
    master_->setTint(Theme::good());
    master_->setScale(1.15);
    heroRow->addWidget(master_);
    heroCard->addWidget(hero_);
    addContent(heroCard);
    Settings* s = &settings_;
    connect(master_, &Toggle::toggled, this, [s](bool on) { s->setCompletionsEnabled(on); });
    follow([this] { Refresh::setChecked(master_, settings_.completionsEnabled()); });

    // Today's numbers.
    auto* tilesRow = new QHBoxLayout;
    tilesRow->setSpacing(12);
    tiles_ << new StatTile(QStringLiteral("Words today"), QString(), QStringLiteral("text.word.spacing"), blue)
           << new StatTile(QStringLiteral("Time saved"), QString(), QStringLiteral("clock.fill"), Theme::good())
           << new StatTile(QStringLiteral("Fixes today"), QString(), QStringLiteral("checkmark.seal.fill"), Theme::violet());
    for (StatTile* tile : tiles_)
        tilesRow->addWidget(tile, 1);
    column()->addLayout(tilesRow);
    Stats* stats = services.ui->stats;
    Refresh::onChange(this, stats, &Stats::daysChanged, [this] { refreshed(); });

    // Setup.
    addContent(new SectionLabel(QStringLiteral("Setup")));
    engine_ = new SettingRow(QStringLiteral("cpu.fill"), Theme::violet(), QString(), QString(), nullptr);
    access_ = new SettingRow(QStringLiteral("accessibility"), blue, QString(), QString(), nullptr);
    screen_ = new SettingRow(QStringLiteral("rectangle.dashed.badge.record"), Theme::rgb(0.12, 0.72, 0.78), QString(),
                             QString(), nullptr);
    addContent(rowsCard({engine_, access_, screen_}));

    // Behaviour and the tray icon.
    addContent(new SectionLabel(QStringLiteral("Behavior")));
    auto* byDefault = bindToggle(new ToggleRow(QStringLiteral("app.badge.checkmark.fill"), blue,
                                               QStringLiteral("Enable in new apps by default"),
                                               QStringLiteral("Apps you haven't configured yet.")),
                                 &Settings::enableByDefault, &Settings::setEnableByDefault);
    login_ = new ToggleRow(QStringLiteral("power"), Theme::white(0.5), QStringLiteral("Launch at login"), std::nullopt);
    connect(login_->toggle(), &Toggle::toggled, this, [this](bool on) {
        settings_.setLaunchAtLogin(on);
        Refresh::setChecked(login_->toggle(), settings_.launchAtLogin());
    });
    follow([this] { Refresh::setChecked(login_->toggle(), settings_.launchAtLogin()); });
    updates_ = new ToggleRow(QStringLiteral("arrow.triangle.2.circlepath"), Theme::indigo(),
                             QStringLiteral("Install updates automatically"),
                             QStringLiteral("Checked every few hours; installed when you're not typing."));
    if (services.updates->canReplaceItself()) {
        bindToggle(updates_, &Settings::automaticUpdates, &Settings::setAutomaticUpdates);
    } else {
        // Nothing is installed whatever the setting says: the switch shows that, with About's
        // reason, and the stored choice waits for a copy that can update itself.
        updates_->setSubtitle(UpdateFeed::cannotReplaceLine());
        updates_->toggle()->setEnabled(false);
    }
    addContent(rowsCard({byDefault, login_, updates_}));

    addContent(new SectionLabel(QStringLiteral("System tray")));
    auto* icon = bindToggle(new ToggleRow(QStringLiteral("menubar.rectangle"), Theme::white(0.5),
                                          QStringLiteral("Show the tray icon"), std::nullopt),
                            &Settings::showMenuBarIcon, &Settings::setShowMenuBarIcon);
    wordCount_ = bindToggle(new ToggleRow(QStringLiteral("number"), Theme::white(0.5),
                                          QStringLiteral("Show today's word count"),
                                          QStringLiteral("In the tray icon's tooltip.")),
                            &Settings::showWordCountInMenuBar, &Settings::setShowWordCountInMenuBar);
    follow([this] { Refresh::setEnabled(wordCount_, settings_.showMenuBarIcon()); });
    addContent(rowsCard({icon, wordCount_}));

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationActivated();
    });
    new Poll(this, *services.ui->scheduler, pollMs, [this] { poll(); });
    refreshed();
}

void GeneralPane::poll()
{
    if (services_.engineStatus)
        status_ = services_.engineStatus();
    trusted_ = services_.permissions->isTrusted();
    screenOK_ = services_.permissions->screenAccess();
    refreshed();
}

void GeneralPane::applicationActivated()
{
    screenOK_ = services_.permissions->screenAccess();
    refreshed();
}

void GeneralPane::refreshed()
{
    const bool enabled = settings_.completionsEnabled();
    const bool paused = settings_.isPaused();

    // Hero: a mascot that rocks or stands still, made again when that changes.
    const bool rock = rocks(trusted_, status_, enabled, paused);
    if (!mascot_ || mascot_->wags() != rock) {
        auto* next = new Mascot(*services_.ui, 72, rock);
        auto* row = static_cast<QHBoxLayout*>(hero_->layout());
        if (mascot_) {
            delete row->replaceWidget(mascot_, next);
            delete mascot_;
        } else {
            row->insertWidget(0, next);
        }
        mascot_ = next;
    }
    Refresh::setText(heroTitle_, heroTitle(trusted_, status_, enabled, paused));
    Refresh::setText(heroDetail_, heroDetail(trusted_, status_, enabled));

    const DayStats today = services_.ui->stats->today();
    tiles_[0]->setValue(QString::number(today.wordsAccepted));
    tiles_[1]->setValue(timeSaved(today.charsAccepted));
    tiles_[2]->setValue(QString::number(today.fixes.value_or(0)));

    // Setup rows.
    engine_->tile()->setSymbol(status_.engineName == CompletionEngine::systemModelName() ? QStringLiteral("apple.intelligence")
                                                                                          : QStringLiteral("cpu.fill"));
    engine_->setTitle(status_.title);
    engine_->setSubtitle(status_.detail);
    if (status_.isReady) {
        TrailingControl::badge(engine_, QStringLiteral("Ready"));
    } else {
        TrailingControl::button(engine_, QStringLiteral("Choose Model"), false,
                                [this] { services_.model->setPane(SettingsPane::model); });
    }
    access_->setTitle(trusted_ ? QStringLiteral("Accessibility access granted") : QStringLiteral("Accessibility access needed"));
    access_->setSubtitle(trusted_ ? QStringLiteral("Moxly can see where you're typing and show completions there.")
                                  : QStringLiteral("Required to read the field you're typing in and show completions."));
    if (trusted_)
        TrailingControl::badge(access_, QStringLiteral("Granted"));
    else
        TrailingControl::button(access_, QStringLiteral("Grant Access"), true,
                                [this] { services_.permissions->requestAccessibility(); });
    // Screen reading: off until the user turns it on; once on, it works when the desktop allows
    // screen capture.
    const bool reading = settings_.useScreenshotContext();
    if (!reading) {
        screen_->setTitle(QStringLiteral("Screen reading is off"));
        screen_->setSubtitle(QStringLiteral("Optional: lets Moxly read the window you're typing in with on-device OCR, "
                                            "for better suggestions. Screenshots never leave your computer."));
        TrailingControl::button(screen_, QStringLiteral("Turn On"), false, [this] {
            if (!screenOK_)
                services_.permissions->requestScreenRecording();
            settings_.setUseScreenshotContext(true);
        });
    } else if (screenOK_) {
        screen_->setTitle(QStringLiteral("Screen reading is on"));
        screen_->setSubtitle(QStringLiteral("Moxly reads on-screen text with on-device OCR."));
        TrailingControl::badge(screen_, QStringLiteral("On"));
    } else {
        screen_->setTitle(QStringLiteral("Screen capture access needed"));
        screen_->setSubtitle(QStringLiteral("Screen reading is on, but the desktop doesn't let Moxly capture the screen yet."));
        TrailingControl::button(screen_, QStringLiteral("Grant"), false,
                                [this] { services_.permissions->requestScreenRecording(); });
    }
}

} // namespace moxly

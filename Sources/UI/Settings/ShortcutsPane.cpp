#include "UI/Settings/ShortcutsPane.h"

#include "Core/Settings/Settings.h"
#include "Platform/KeyboardLayout.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/Card.h"
#include "UI/Components/SectionLabel.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/ToggleRow.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/UiServices.h"
#include "UI/Settings/SettingsServices.h"
#include "UI/ShortcutRecorder.h"

#include <QHBoxLayout>

namespace moxly {

namespace {

constexpr uint16_t tabKey = 48;
constexpr uint16_t leftOfOneISO = 10;
constexpr uint16_t leftOfOne = 50;

} // namespace

ShortcutsPane::ShortcutsPane(const SettingsServices& services, QWidget* parent)
    : BoundPane(services, QStringLiteral("Shortcuts"), QStringLiteral("Keys that work while a suggestion or correction is showing."),
                true, parent)
{
    addContent(new SectionLabel(QStringLiteral("While a suggestion is showing")));
    QWidget* word = row(QStringLiteral("arrow.right.to.line"), Theme::indigo(), QStringLiteral("Accept next word"),
                        QStringLiteral("Press repeatedly to take a suggestion word by word."), &Settings::acceptWordShortcut,
                        &Settings::setAcceptWordShortcut, true);
    QWidget* full = row(QStringLiteral("arrow.right.to.line.compact"), Theme::rgb(0.25, 0.52, 1.0),
                        QStringLiteral("Accept everything"), QStringLiteral("Insert the whole suggestion at once."),
                        &Settings::acceptFullShortcut, &Settings::setAcceptFullShortcut, true);
    auto* keys = bindToggle(new ToggleRow(QStringLiteral("keyboard"), Theme::white(0.5), QStringLiteral("Accept keys enabled"),
                                          QStringLiteral("Turn off to keep Tab free while suggestions still show.")),
                            &Settings::tabShortcutsEnabled, &Settings::setTabShortcutsEnabled);
    addContent(rowsCard({word, full, keys}));

    addContent(new SectionLabel(QStringLiteral("Anytime")));
    QWidget* toggle = row(QStringLiteral("power"), Theme::good(), QStringLiteral("Turn completions on/off"),
                          QStringLiteral("Disables Moxly everywhere until pressed again."), &Settings::toggleShortcut,
                          &Settings::setToggleShortcut, false);
    QWidget* force = row(QStringLiteral("sparkles"), Theme::violet(), QStringLiteral("Suggest now"),
                         QStringLiteral("Show a completion immediately, even where Moxly wouldn't on its own."),
                         &Settings::forceShortcut, &Settings::setForceShortcut, false);
    addContent(rowsCard({toggle, force}));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    restore_ = new BrandButton(QStringLiteral("Restore Defaults"), false);
    connect(restore_, &QAbstractButton::clicked, this, &ShortcutsPane::restoreDefaults);
    bottom->addWidget(restore_);
    column()->addLayout(bottom);
    // What the event tap finds taken is no setting: it comes on its own.
    Refresh::onChange(this, &settings_, &Settings::takenShortcutsChanged, [this] { refresh(); });
}

const QString ShortcutsPane::takenText = QStringLiteral("Taken by another program: record another shortcut.");

QWidget* ShortcutsPane::row(const QString& symbol, const QColor& tint, const QString& title, const QString& subtitle,
                            Shortcut (Settings::*get)() const, void (Settings::*set)(Shortcut), bool unmodified)
{
    Settings* s = &settings_;
    auto* recorder = new ShortcutRecorder((s->*get)(), unmodified, *services_.keyTap, *services_.ui->beep);
    connect(recorder, &ShortcutRecorder::shortcutChanged, this, [s, set](const Shortcut& shortcut) { (s->*set)(shortcut); });
    // Two actions on one key: only one of them would ever act.
    bound_ << Bound{title, get};
    recorder->setHolder([this, get](const Shortcut& shortcut) {
        for (const Bound& other : std::as_const(bound_))
            if (other.get != get && (settings_.*other.get)() == shortcut)
                return other.title;
        return QString();
    });
    follow([recorder, s, get] {
        const QSignalBlocker block(recorder);
        recorder->setShortcut((s->*get)());
    });
    recorders_ << recorder;
    auto* settingRow = new SettingRow(symbol, tint, title, subtitle, recorder);
    rows_ << settingRow;
    // Why the recorder refused a key, while it records; else, since a shortcut another program
    // holds never reaches Moxly, that it is taken, until it is recorded anew or becomes free.
    follow([settingRow, recorder, s, get, subtitle] {
        const QString refusal = recorder->refusal();
        const bool taken = s->isTaken((s->*get)());
        settingRow->setSubtitle(!refusal.isEmpty() ? refusal : taken ? takenText : subtitle);
        if (taken || !refusal.isEmpty())
            settingRow->subtitleLabel()->setTone(Tone::bad);
        else
            settingRow->subtitleLabel()->setTone(Tone::secondary);
    });
    connect(recorder, &ShortcutRecorder::refused, this, [this] { refresh(); });
    connect(recorder, &ShortcutRecorder::recordingChanged, this, [this] { refresh(); });
    return settingRow;
}

void ShortcutsPane::restoreDefaults()
{
    const bool iso = KeyboardLayout::current()->isISO();
    settings_.setAcceptWordShortcut(Shortcut(tabKey));
    settings_.setAcceptFullShortcut(Shortcut(iso ? leftOfOneISO : leftOfOne));
    settings_.setToggleShortcut(Settings::defaultToggleShortcut);
    settings_.setForceShortcut(Settings::defaultForceShortcut);
    refresh();
}

} // namespace moxly

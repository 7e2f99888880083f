#include "UI/Settings/CompletionsPane.h"

#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "UI/Components/Card.h"
#include "UI/Components/SectionLabel.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/ToggleRow.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Overlays/KeyHint.h"
#include "UI/Settings/GhostPreview.h"
#include "UI/Settings/LengthCard.h"
#include "UI/Settings/SettingsServices.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSlider>
#include <cmath>

namespace moxly {

namespace {

constexpr int waitStep = 10;
constexpr int opacityScale = 100;

const QList<CompletionLength> lengths = {CompletionLength::currentWord, CompletionLength::short_,
                                         CompletionLength::medium, CompletionLength::long_};

const QList<std::pair<EscapeBehavior, const char*>> escapeEntries = {
    {EscapeBehavior::dismiss, "Dismiss the current suggestion"},
    {EscapeBehavior::pauseInApp, "Turn off completions in this app until I switch apps"},
    {EscapeBehavior::passthrough, "Do nothing (always send Escape to the app)"},
};

QSlider* slider(int minimum, int maximum, int step, int width)
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setRange(minimum, maximum);
    s->setSingleStep(step);
    s->setPageStep(step);
    s->setFixedWidth(width);
    return s;
}

} // namespace

QString CompletionsPane::waitSubtitle(double latencyMs)
{
    if (latencyMs > 0)
        return QStringLiteral("Average model latency: ") + QString::number(int64_t(latencyMs)) + QStringLiteral(" ms");
    return QStringLiteral("Lower is snappier; higher is calmer.");
}

std::optional<QString> CompletionsPane::previewHint(bool showKeyHint, const Shortcut& acceptWord)
{
    if (!showKeyHint)
        return std::nullopt;
    return KeyHint::text(acceptWord);
}

CompletionsPane::CompletionsPane(const SettingsServices& services, QWidget* parent)
    : BoundPane(services, QStringLiteral("Completions"), QStringLiteral("How much Moxly suggests, and how it feels."), true,
                parent)
{
    Settings* s = &settings_;

    // Length.
    addContent(new SectionLabel(QStringLiteral("Length")));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    for (int i = 0; i < lengths.size(); ++i) {
        auto* card = new LengthCard(lengths[i]);
        connect(card, &QAbstractButton::clicked, this, [s, length = lengths[i]] { s->setLength(length); });
        grid->addWidget(card, i / 2, i % 2);
        cards_ << card;
    }
    column()->addLayout(grid);
    follow([this] {
        for (LengthCard* card : cards_)
            card->setSelected(card->length() == settings_.length());
    });

    // Behaviour.
    addContent(new SectionLabel(QStringLiteral("Behavior")));
    auto* midLine = bindToggle(new ToggleRow(QStringLiteral("text.insert"), Theme::rgb(0.25, 0.52, 1.0),
                                             QStringLiteral("Complete inside existing text"),
                                             QStringLiteral("Also suggest when there's text after the cursor on the same line.")),
                               &Settings::midLineCompletion, &Settings::setMidLineCompletion);
    auto* typo = bindToggle(new ToggleRow(QStringLiteral("exclamationmark.bubble.fill"), Theme::warn(),
                                          QStringLiteral("Hold back when a typo is suspected"),
                                          QStringLiteral("Avoids extending a word that's already misspelled.")),
                            &Settings::suppressOnTypo, &Settings::setSuppressOnTypo);
    auto* punctuation = bindToggle(
        new ToggleRow(QStringLiteral("textformat.abc.dottedunderline"), Theme::violet(),
                      QStringLiteral("Accepting a word includes punctuation"),
                      QStringLiteral("Off is handy in chat where you don't want a trailing period.")),
        &Settings::wordAcceptIncludesPunctuation, &Settings::setWordAcceptIncludesPunctuation);
    auto* onDemand = bindToggle(new ToggleRow(QStringLiteral("hand.tap.fill"), Theme::rgb(0.12, 0.72, 0.78),
                                              QStringLiteral("Only on demand"), QString()),
                                &Settings::onlyOnDemand, &Settings::setOnlyOnDemand);
    onDemand_ = onDemand;
    follow([this] {
        onDemand_->setSubtitle(QStringLiteral("Suggest only when you press ") + settings_.forceShortcut().displayString() +
                               QStringLiteral("."));
    });
    escape_ = new QComboBox;
    escape_->setMaximumWidth(250);
    for (const auto& [value, title] : escapeEntries)
        escape_->addItem(QString::fromUtf8(title), rawValue(value));
    connect(escape_, &QComboBox::activated, this, [s](int index) { s->setEscapeBehavior(escapeEntries.value(index).first); });
    follow([this] {
        const int index = escape_->findData(rawValue(settings_.escapeBehavior()));
        if (index != escape_->currentIndex()) {
            const QSignalBlocker block(escape_);
            escape_->setCurrentIndex(index);
        }
    });
    auto* escapeRow = new SettingRow(QStringLiteral("escape"), Theme::white(0.5), QStringLiteral("Escape key"), std::nullopt,
                                     escape_);
    addContent(rowsCard({midLine, typo, punctuation, onDemand, escapeRow}));

    // Responsiveness.
    addContent(new SectionLabel(QStringLiteral("Responsiveness")));
    waitSlider_ = slider(0, 400, waitStep, 150);
    connect(waitSlider_, &QSlider::valueChanged, this, [this, s](int value) {
        const int stepped = int(std::lround(double(value) / waitStep)) * waitStep;
        if (stepped != value) {
            const QSignalBlocker block(waitSlider_);
            waitSlider_->setValue(stepped);
        }
        s->setDebounceMs(stepped);
    });
    QFont labelFont = Typography::system(12, QFont::Medium);
    waitLabel_ = new ThemedLabel(QString(), labelFont, Tone::secondary);
    waitLabel_->setFixedWidth(52);
    waitLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* waitControl = new QWidget;
    auto* waitBox = new QHBoxLayout(waitControl);
    waitBox->setContentsMargins(0, 0, 0, 0);
    waitBox->addWidget(waitSlider_);
    waitBox->addWidget(waitLabel_);
    wait_ = new SettingRow(QStringLiteral("timer"), Theme::good(), QStringLiteral("Wait before suggesting"), QString(),
                           waitControl);
    follow([this] {
        Refresh::setValue(waitSlider_, int(settings_.debounceMs()));
        Refresh::setText(waitLabel_, QString::number(int64_t(settings_.debounceMs())) + QStringLiteral(" ms"));
    });
    addContent(rowsCard({wait_}));
    Stats* stats = services.ui->stats;
    connect(stats, &Stats::latencyMsChanged, this, [this](double latency) { wait_->setSubtitle(waitSubtitle(latency)); });

    // Appearance.
    addContent(new SectionLabel(QStringLiteral("Appearance")));
    opacity_ = slider(int(0.2 * opacityScale), int(0.9 * opacityScale), 1, 200);
    connect(opacity_, &QSlider::valueChanged, this, [s](int value) { s->setGhostOpacity(double(value) / opacityScale); });
    follow([this] { Refresh::setValue(opacity_, int(std::lround(settings_.ghostOpacity() * opacityScale))); });
    auto* opacityRow = new SettingRow(QStringLiteral("circle.lefthalf.filled"), Theme::white(0.5),
                                      QStringLiteral("Ghost text opacity"), std::nullopt, opacity_);
    auto* hint = bindToggle(new ToggleRow(QStringLiteral("keyboard"), Theme::indigo(),
                                          QStringLiteral("Show key hint after suggestion"), std::nullopt),
                            &Settings::showKeyHint, &Settings::setShowKeyHint);
    preview_ = new GhostPreview(settings_.ghostOpacity(), std::nullopt);
    auto* previewBox = new QWidget;
    auto* previewPad = new QHBoxLayout(previewBox);
    previewPad->setContentsMargins(14, 14, 14, 14);
    previewPad->addWidget(preview_);
    follow([this] { preview_->set(settings_.ghostOpacity(), previewHint(settings_.showKeyHint(), settings_.acceptWordShortcut())); });
    addContent(rowsCard({opacityRow, hint, previewBox}));
    refreshed();
}

void CompletionsPane::refreshed() { wait_->setSubtitle(waitSubtitle(services_.ui->stats->latencyMs())); }

} // namespace moxly

#include "UI/Onboarding/PracticeStep.h"

#include "Core/Settings/Settings.h"
#include "UI/Components/FieldPanel.h"
#include "UI/Components/KeyCapView.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"
#include "UI/Design/RoundedDesign.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Onboarding/OnboardingServices.h"
#include "UI/Practice/PlaygroundField.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace moxly {

namespace {

// One key hint: the key cap, then what it does.
QWidget* keyHint(KeyCapView* key, const QString& label)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(key, 0, Qt::AlignVCenter);
    layout->addWidget(new ThemedLabel(label, Typography::system(12), Tone::secondary), 0, Qt::AlignVCenter);
    return row;
}

} // namespace

QString PracticeStep::subtitle(const Shortcut& acceptWord)
{
    return QStringLiteral("Type a message — misspell a word on purpose! Press ") + acceptWord.displayString()
        + QStringLiteral(" to take grey text or apply a correction.");
}

PracticeStep::PracticeStep(const OnboardingServices& services, QWidget* parent)
    : StepScaffold(*services.ui, QStringLiteral("keyboard.fill"), Theme::warn(), QStringLiteral("Give It a Try"),
                   subtitle(services.ui->settings->acceptWordShortcut()), parent),
      settings_(*services.ui->settings)
{
    QVBoxLayout* column = content(12, 560, 0);

    // The practice field, on a panel edged in the brand gradient.
    if (services.practice) {
        field_ = new PlaygroundField(*services.practice, QStringLiteral("Hi Dob, thanks for"), 15);
        // A text view of the desktop's own kind: the page's rounded design does not reach it.
        field_->setProperty(RoundedDesign::keepsDesign, true);
        auto* panel = new FieldPanel(field_);
        panel->setRadius(12);
        panel->setEdge([](const QRectF& r) { return QBrush(Shapes::brandGradient(r)); }, 1.5);
        panel->setFixedHeight(104);
        column->addWidget(panel);
    }

    auto* hints = new QWidget;
    auto* hintRow = new QHBoxLayout(hints);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(18);
    keys_ << new KeyCapView(settings_.acceptWordShortcut().displayString())
          << new KeyCapView(settings_.acceptFullShortcut().displayString()) << new KeyCapView(QStringLiteral("esc"));
    hintRow->addWidget(keyHint(keys_[0], QStringLiteral("next word / fix")));
    hintRow->addWidget(keyHint(keys_[1], QStringLiteral("whole suggestion")));
    hintRow->addWidget(keyHint(keys_[2], QStringLiteral("dismiss")));
    column->addWidget(hints, 0, Qt::AlignHCenter);

    Refresh::onChange(this, &settings_, &Settings::willChange, [this] { refresh(); });
    refresh();
}

void PracticeStep::refresh()
{
    setSubtitle(subtitle(settings_.acceptWordShortcut()));
    keys_[0]->setText(settings_.acceptWordShortcut().displayString());
    keys_[1]->setText(settings_.acceptFullShortcut().displayString());
}

} // namespace moxly

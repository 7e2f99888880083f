#include "UI/Onboarding/PersonalizeStep.h"

#include "Core/Settings/Settings.h"
#include "UI/Components/FieldPanel.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Onboarding/OnboardingServices.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace moxly {

PersonalizeStep::PersonalizeStep(const OnboardingServices& services, QWidget* parent)
    : StepScaffold(*services.ui, QStringLiteral("person.text.rectangle.fill"), Theme::rgb(0.97, 0.36, 0.55),
                   QStringLiteral("Make It Sound Like You"),
                   QStringLiteral("A few lines about you and your writing style make suggestions far more useful."), parent),
      settings_(*services.ui->settings)
{
    QVBoxLayout* column = content(8, 540, 0);

    editor_ = new QPlainTextEdit;
    editor_->setAccessibleName(QStringLiteral("Instructions"));
    editor_->setFont(Typography::system(14));
    editor_->setFrameShape(QFrame::NoFrame);
    // The panel's fill shows through. No style sheet for it: a widget with one keeps the palette
    // it was polished with, and its text would stay dark when the appearance turns dark.
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setPlainText(settings_.userInstructions());
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { settings_.setUserInstructions(editor_->toPlainText()); });
    Refresh::onChange(this, &settings_, &Settings::willChange,
                      [this] { Refresh::setPlainText(editor_, settings_.userInstructions()); });
    auto* panel = new FieldPanel(editor_, 10);
    panel->setRadius(12);
    panel->setEdge([](const QRectF&) { return QBrush(Theme::opacity(Theme::primary(), 0.12)); }, 1);
    panel->setFixedHeight(150);
    column->addWidget(panel);

    auto* ideas = new ThemedLabel(QStringLiteral("Ideas: your job, who you usually write to, languages you use, words you like "
                                                 "or avoid. You can change this anytime in Settings."),
                                  Typography::style(TextStyle::caption), Tone::secondary);
    ideas->setWordWrap(true);
    column->addWidget(ideas);
}

} // namespace moxly

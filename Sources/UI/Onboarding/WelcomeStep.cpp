#include "UI/Onboarding/WelcomeStep.h"

#include "UI/Components/Mascot.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Onboarding/OnboardingServices.h"
#include "UI/Practice/TypingDemo.h"

#include <QVBoxLayout>

namespace moxly {

WelcomeStep::WelcomeStep(const OnboardingServices& services, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 38, 0, 0);
    column->setSpacing(22);
    column->addWidget(new Mascot(*services.ui, 150, true), 0, Qt::AlignHCenter);

    auto* greeting = new QVBoxLayout;
    greeting->setSpacing(8);
    title_ = new ThemedLabel(QStringLiteral("Hi, I'm Mox! 🐾"), Typography::rounded(36, QFont::Black));
    title_->setAlignment(Qt::AlignHCenter);
    subtitle_ = new ThemedLabel(QStringLiteral("I'll fetch the right words and fix your typos, everywhere you type.\n"
                                               "Powered by on-device AI. Entirely on your computer."),
                                Typography::system(16), Tone::secondary);
    subtitle_->setAlignment(Qt::AlignHCenter);
    greeting->addWidget(title_);
    greeting->addWidget(subtitle_);
    column->addLayout(greeting);

    auto* demo = new QVBoxLayout;
    demo->setContentsMargins(80, 0, 80, 0);
    demo_ = new TypingDemo(*services.ui->scheduler);
    demo->addWidget(demo_, 0, Qt::AlignTop);
    column->addLayout(demo);
    column->addStretch(1);
}

} // namespace moxly

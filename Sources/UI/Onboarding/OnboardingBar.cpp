#include "UI/Onboarding/OnboardingBar.h"

#include "UI/Components/BrandButton.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Onboarding/StepDots.h"

#include <QHBoxLayout>
#include <QPainter>

namespace moxly {

OnboardingBar::OnboardingBar(int steps, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(28, 16, 28, 16);
    row->setSpacing(8);
    dots_ = new StepDots(steps);
    row->addWidget(dots_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    back_ = new BrandButton(QStringLiteral("Back"), false);
    skip_ = new BrandButton(QStringLiteral("Skip"), false);
    primary_ = new BrandButton(QString(), true);
    primary_->setMinimumWidth(primaryMinimumWidth);
    primary_->setDisabledOpacity(disabledOpacity);
    row->addWidget(back_, 0, Qt::AlignVCenter);
    row->addWidget(skip_, 0, Qt::AlignVCenter);
    row->addWidget(primary_, 0, Qt::AlignVCenter);
}

void OnboardingBar::setLook(const Look& look)
{
    dots_->setCurrent(look.step);
    Refresh::setVisible(back_, look.back);
    Refresh::setVisible(skip_, look.skip);
    if (primary_->text() != look.primary) {
        primary_->setText(look.primary);
        primary_->updateGeometry();
    }
    Refresh::setEnabled(primary_, look.enabled);
}

void OnboardingBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::opacity(Theme::primary(), 0.03));
}

} // namespace moxly

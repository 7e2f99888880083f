#include "UI/Onboarding/OnboardingView.h"

#include "Core/Settings/Settings.h"
#include "UI/Components/Aurora.h"
#include "UI/Components/BrandButton.h"
#include "UI/Design/Motion.h"
#include "UI/Design/PermissionRequests.h"
#include "UI/Design/Poll.h"
#include "UI/Design/RoundedDesign.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Onboarding/AccessibilityStep.h"
#include "UI/Onboarding/DoneStep.h"
#include "UI/Onboarding/IntelligenceStep.h"
#include "UI/Onboarding/OnboardingBar.h"
#include "UI/Onboarding/PersonalizeStep.h"
#include "UI/Onboarding/PracticeStep.h"
#include "UI/Onboarding/ScreenStep.h"
#include "UI/Onboarding/WelcomeStep.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace moxly {

bool OnboardingView::canContinue(Step step, bool trusted) { return step != Step::accessibility || trusted; }

QString OnboardingView::primaryTitle(Step step, bool trusted)
{
    switch (step) {
    case Step::welcome: return QStringLiteral("Get Started");
    case Step::accessibility: return trusted ? QStringLiteral("Continue") : QStringLiteral("Waiting…");
    case Step::done: return QStringLiteral("Start Typing");
    default: return QStringLiteral("Continue");
    }
}

bool OnboardingView::showsBack(Step step) { return step != Step::welcome && step != Step::done; }

bool OnboardingView::showsSkip(Step step) { return step == Step::screen; }

std::optional<OnboardingView::Step> OnboardingView::moved(Step step, int delta)
{
    const int to = int(step) + delta;
    if (to < 0 || to >= stepCount)
        return std::nullopt;
    return Step(to);
}

OnboardingView::OnboardingView(const OnboardingServices& services, std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent), services_(services), onFinish_(std::move(onFinish)), trusted_(services.permissions->isTrusted())
{
    setFixedSize(contentSize);
    setFocusPolicy(Qt::StrongFocus);
    // Every text of the window is in the rounded design.
    RoundedDesign::apply(this);

    auto* aurora = new Aurora(this);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(aurora);
    auto* column = new QVBoxLayout(aurora);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The step area clips the sliding pages: the stage inside it carries the transition.
    auto* area = new QWidget;
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    stage_ = new QWidget;
    areaColumn->addWidget(stage_);
    stageColumn_ = new QVBoxLayout(stage_);
    stageColumn_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(area, 1);

    bar_ = new OnboardingBar(stepCount);
    column->addWidget(bar_);
    connect(bar_->backButton(), &QAbstractButton::clicked, this, [this] { go(-1); });
    connect(bar_->skipButton(), &QAbstractButton::clicked, this, [this] { go(1); });
    connect(bar_->primaryButton(), &QAbstractButton::clicked, this, [this] { primary(); });

    new Poll(this, *services_.ui->scheduler, trustPollMs, [this] {
        trusted_ = services_.permissions->isTrusted();
        refreshBar();
    });

    enter(step_);
}

OnboardingView::~OnboardingView() = default;

QWidget* OnboardingView::makePage(Step step)
{
    switch (step) {
    case Step::welcome: return new WelcomeStep(services_);
    case Step::intelligence: return new IntelligenceStep(services_);
    case Step::accessibility: return new AccessibilityStep(services_);
    case Step::screen: return new ScreenStep(services_);
    case Step::personalize: return new PersonalizeStep(services_);
    case Step::practice: return new PracticeStep(services_);
    case Step::done: return new DoneStep(services_);
    }
    return new QWidget;
}

void OnboardingView::enter(Step step)
{
    step_ = step;
    QWidget* old = page_;
    if (old) {
        // The old look slides out while the new page arrives from the other side; the old page
        // is freed when that ends.
        const qreal width = stage_->width();
        const QPointer<QWidget> leaving(old);
        Motion::slideFade(stage_, QPointF(forward_ ? -width : width, 0), Curve::springy(0.45, 0.86), [leaving] {
            if (leaving)
                leaving->deleteLater();
        });
        stageColumn_->removeWidget(old);
        old->hide();
    }
    page_ = makePage(step);
    stageColumn_->addWidget(page_);
    refreshBar();
    focusPage();
}

void OnboardingView::focusPage()
{
    // A page that put the focus on a field of its own keeps it; otherwise the view takes it, so
    // that Return reaches the primary button.
    QWidget* focused = focusWidget();
    if (!focused || focused == this || !page_->isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    focusPage();
}

void OnboardingView::refreshBar()
{
    bar_->setLook({int(step_), showsBack(step_), showsSkip(step_), primaryTitle(step_, trusted_),
                   canContinue(step_, trusted_)});
}

void OnboardingView::go(int delta)
{
    forward_ = delta > 0;
    if (const std::optional<Step> to = moved(step_, delta))
        enter(*to);
}

void OnboardingView::primary()
{
    if (!canContinue(step_, trusted_))
        return;
    if (step_ == Step::done) {
        if (finished_)
            return;
        finished_ = true;
        services_.ui->settings->setHasCompletedOnboarding(true);
        if (onFinish_)
            onFinish_();
        return;
    }
    go(1);
}

void OnboardingView::keyPressEvent(QKeyEvent* event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && step_ != Step::practice) {
        if (bar_->primaryButton()->isEnabled())
            primary();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace moxly

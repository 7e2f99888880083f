#pragma once
// The whole content of the first-run window: seven steps shown one at a time over the Aurora, and
// the bar at the bottom (progress dots, "Back", "Skip" and the primary button).
//
// - A step's page is made when the step is entered and freed once its leaving transition ends,
//   so its state and its polls start afresh every time.
// - Moving slides the pages (the old one out, the new one in from the other side, both fading) on
//   a spring (0.45 s, damping 0.86), forward or back by the direction of the move.
// - The Accessibility trust is read every 0.7 s while the view is shown; on the Accessibility
//   step the primary button waits for it.
// - Return presses the primary button, except on the practice step, where it belongs to the
//   practice field (text editors keep their Return on every step).
// - Finishing on the last step stores that the onboarding is done, then calls onFinish, once.
//
// The view keeps its own size, 760 × 600; the window grows to it.
#include "UI/Onboarding/OnboardingServices.h"

#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace moxly {

class OnboardingBar;

class OnboardingView : public QWidget {
    Q_OBJECT
public:
    enum class Step { welcome, intelligence, accessibility, screen, personalize, practice, done };
    static constexpr int stepCount = 7;
    static constexpr int64_t trustPollMs = 700;
    static constexpr QSize contentSize{760, 600};

    OnboardingView(const OnboardingServices& services, std::function<void()> onFinish, QWidget* parent = nullptr);
    ~OnboardingView() override;

    // The rules of the bar, by step.
    static bool canContinue(Step step, bool trusted);
    static QString primaryTitle(Step step, bool trusted);
    static bool showsBack(Step step);
    static bool showsSkip(Step step);
    // The step `delta` away, or none past either end.
    static std::optional<Step> moved(Step step, int delta);

    Step step() const { return step_; }
    bool isForward() const { return forward_; }
    bool isTrusted() const { return trusted_; }
    // The current step's page.
    QWidget* page() const { return page_; }
    OnboardingBar* bar() const { return bar_; }
    // The area the pages are shown in (it carries the transition while one runs).
    QWidget* stage() const { return stage_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void go(int delta);
    void primary();
    void enter(Step step);
    QWidget* makePage(Step step);
    void refreshBar();
    void focusPage();

    const OnboardingServices& services_;
    std::function<void()> onFinish_;
    Step step_ = Step::welcome;
    bool forward_ = true;
    bool trusted_;
    bool finished_ = false;
    QWidget* stage_;
    QVBoxLayout* stageColumn_;
    QWidget* page_ = nullptr;
    OnboardingBar* bar_;
};

} // namespace moxly

#pragma once
// The onboarding's bottom bar: the step dots, then "Back", "Skip" and the primary button, over a
// faint band of the label colour (0.03) that reaches the window's edges. The view sets what it
// shows for each step; the buttons' clicks are the view's to connect.
#include <QWidget>

namespace moxly {

class BrandButton;
class StepDots;

class OnboardingBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int primaryMinimumWidth = 84;
    static constexpr qreal disabledOpacity = 0.5;

    explicit OnboardingBar(int steps, QWidget* parent = nullptr);

    struct Look {
        int step = 0;
        bool back = false;
        bool skip = false;
        QString primary;
        bool enabled = true;
    };
    void setLook(const Look& look);

    StepDots* dots() const { return dots_; }
    BrandButton* backButton() const { return back_; }
    BrandButton* skipButton() const { return skip_; }
    BrandButton* primaryButton() const { return primary_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StepDots* dots_;
    BrandButton* back_;
    BrandButton* skip_;
    BrandButton* primary_;
};

} // namespace moxly

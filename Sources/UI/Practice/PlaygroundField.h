#pragma once
// The practice text view set up for typing (the system font at the given size in the label colour,
// plain text with undo, no background of its own, a text inset of 10 across and 12 down, the caret
// in the accent colour, a vertical scroller only when needed) and activated. The placeholder is
// only the view's accessible description: nothing is drawn for it. The view takes the keyboard
// focus of its window on the next turn of the scheduler. The inputs are taken once, when the field
// is made. Used by the practice window and the onboarding's practice step.
#include <QString>
#include <QWidget>

namespace moxly {

class PlaygroundTextView;
struct PracticeServices;

class PlaygroundField : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal insetAcross = 10;
    static constexpr qreal insetDown = 12;

    PlaygroundField(const PracticeServices& services, const QString& placeholder, qreal fontSize,
                    QWidget* parent = nullptr);

    PlaygroundTextView& textView() const { return *textView_; }

private:
    PlaygroundTextView* textView_;
};

} // namespace moxly

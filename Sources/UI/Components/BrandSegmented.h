#pragma once
// A segmented choice: equal segments in a faint capsule (padding 3, spacing 2); the chosen one
// is white bold text on an indigo-to-violet capsule that slides from segment to segment. A
// selection matching no option highlights none. Clicking a segment (or Left/Right when focused)
// chooses it and emits selectionChanged; setSelection changes it quietly.
//
//     auto* mode = new BrandSegmented({{"off", "Off"}, {"suggest", "Suggest"}, {"auto", "Automatic"}},
//                                     QStringLiteral("suggest"));
#include "UI/Design/Theme.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace moxly {

class Animator;

class BrandSegmented : public QWidget {
    Q_OBJECT
public:
    using Option = QPair<QVariant, QString>; // value, title

    BrandSegmented(QList<Option> options, QVariant selection, QWidget* parent = nullptr);

    QVariant selection() const { return selection_; }
    void setSelection(const QVariant& value);
    // The position of the selected option, or -1 when it matches none.
    int selectedIndex() const;
    const QList<Option>& options() const { return options_; }

    // Segment rectangles for a control of the given size (pure).
    static QList<QRectF> segmentRects(QSizeF size, int count);
    // A segment title's colour: white on the gradient when selected, else the primary colour at
    // 0.75 made legible on the control's faint capsule.
    static QColor titleColor(bool selected, ColorScheme scheme);
    // Where the highlight capsule is drawn now (empty when nothing is selected).
    QRectF highlightRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionChanged(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int index);
    void moveHighlight(bool animated);
    int indexAt(QPointF pos) const;

    QList<Option> options_;
    QVariant selection_;
    Animator* slide_;
    double position_ = -1;   // highlighted segment, fractional while sliding
    int pressed_ = -1;
};

} // namespace moxly

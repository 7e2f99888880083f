#pragma once
// The practice window's content, top to bottom 14 apart with a padding of 20: a header (the
// text-cursor symbol in the accent colour beside "Practice" and a line of explanation), the field
// (16-point text, at least 220 high, on a rounded text-background panel with a faint edge) and the
// hints of the two accept shortcuts and Escape, which follow changes of the shortcuts. At least
// 560 × 360.
#include <QWidget>

namespace moxly {

class KeyHint;
class PlaygroundField;
struct PracticeServices;

class PlaygroundView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minWidth = 560;
    static constexpr int minHeight = 360;
    static constexpr int minFieldHeight = 220;

    explicit PlaygroundView(const PracticeServices& services, QWidget* parent = nullptr);

    PlaygroundField& field() const { return *field_; }
    // The field's panel (background and edge).
    QWidget& fieldPanel() const;
    KeyHint& wordHint() const { return *wordHint_; }
    KeyHint& fullHint() const { return *fullHint_; }
    KeyHint& escapeHint() const { return *escapeHint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlaygroundField* field_;
    KeyHint* wordHint_;
    KeyHint* fullHint_;
    KeyHint* escapeHint_;
};

} // namespace moxly

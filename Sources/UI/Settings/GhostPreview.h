#pragma once
// A sample line drawn the way a suggestion looks in another application: the typed text, the
// ghost continuation at the chosen opacity and, when given, the key hint in a thin frame after it.
#include <QWidget>
#include <optional>

namespace moxly {

class GhostPreview : public QWidget {
    Q_OBJECT
public:
    static const QString typed;   // "Thanks for the update! I think we"
    static const QString ghost;   // " should move forward with the plan."

    GhostPreview(double opacity, std::optional<QString> hint, QWidget* parent = nullptr);
    void set(double opacity, const std::optional<QString>& hint);
    double opacity() const { return opacity_; }
    const std::optional<QString>& hint() const { return hint_; }
    // Where the hint's frame is drawn (empty without a hint).
    QRectF hintRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double opacity_;
    std::optional<QString> hint_;
};

} // namespace moxly

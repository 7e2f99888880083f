#pragma once
// Paints a GhostLayout: the pill's background when it has one, the lines of faded text, and the
// key-hint badge. Its size is the layout frame's size.
#include "UI/Overlays/GhostLayout.h"

#include <QWidget>
#include <optional>

namespace moxly {

class TextMetrics;

class GhostView : public QWidget {
    Q_OBJECT
public:
    explicit GhostView(const TextMetrics& metrics, QWidget* parent = nullptr);

    void setLayout(std::optional<GhostLayout> layout);
    const std::optional<GhostLayout>& layout() const { return layout_; }

    // The hint's font: 9 points in the pill, else 0.6 × the text's size (at least 9), medium.
    QFont hintFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TextMetrics& metrics_;
    std::optional<GhostLayout> layout_;
};

} // namespace moxly

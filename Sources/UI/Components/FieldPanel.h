#pragma once
// The panel under a text editor of the windows: a rounded rectangle (radius 10, continuous
// corners) filled with the text background and edged inside with the label colour at 0.1, holding
// one widget at the given margins.
//
//     auto* panel = new FieldPanel(editor, 8);
//     panel->setMinimumHeight(120);
#include <QWidget>

namespace moxly {

class FieldPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 10;

    explicit FieldPanel(QWidget* content, int margin = 0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace moxly

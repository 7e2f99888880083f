#pragma once
// The frame of every onboarding page but the welcome: the page's icon tile with the mascot
// sitting on its lower right corner, the title and subtitle, then the page's content, from the
// top of the page down.
//
//     auto* page = new StepScaffold(ui, "cpu.fill", Theme::violet(), "Pick my brain", subtitle);
//     QVBoxLayout* column = page->content(14, 500, 8);
//     column->addWidget(card);
#include <QColor>
#include <QWidget>

class QVBoxLayout;

namespace moxly {

class IconTile;
class ThemedLabel;
struct UiServices;

class StepScaffold : public QWidget {
    Q_OBJECT
public:
    StepScaffold(const UiServices& ui, const QString& symbol, const QColor& tint, const QString& title,
                 const QString& subtitle, QWidget* parent = nullptr);

    // A column for the page's content, `spacing` apart, as wide as the page up to maxWidth (0: no
    // limit) and centred on it, `top` points below the heading. Items of a fixed size are centred
    // in it unless added with an alignment; the others take its width. Call once.
    QVBoxLayout* content(int spacing, int maxWidth, int top);

    IconTile* tile() const { return tile_; }
    ThemedLabel* titleLabel() const { return title_; }
    ThemedLabel* subtitleLabel() const { return subtitle_; }
    void setSubtitle(const QString& subtitle);

private:
    IconTile* tile_;
    ThemedLabel* title_;
    ThemedLabel* subtitle_;
    QVBoxLayout* column_;
};

} // namespace moxly

#pragma once
// The scrolling page of a settings pane: a header (title in rounded heavy 32, the subtitle in
// rounded medium 14 below it only when not empty, the rocking mascot at 72 on the trailing side
// when asked for), then the content in a column 18 apart; padding 28 at the sides, 26 above, 32
// below; at most 680 wide, centred; scroll bars hidden (it still scrolls). Transparent: the
// window's Aurora shows through.
//
//     auto* pane = new PaneScaffold(services, "General", "How Moxly behaves", true);
//     pane->addContent(new SectionLabel("Setup"));
//     pane->addContent(card);
#include <QScrollArea>
#include <QString>

class QVBoxLayout;

namespace moxly {

class Mascot;
class ThemedLabel;
struct UiServices;

class PaneScaffold : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int maxWidth = 680;

    PaneScaffold(const UiServices& services, const QString& title, const QString& subtitle, bool mascot,
                 QWidget* parent = nullptr);

    void addContent(QWidget* widget);
    // The page column (header first, then the content); add layouts or stretches here.
    QVBoxLayout* column() const { return column_; }

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);

    QWidget* page() const { return page_; }
    QWidget* header() const { return header_; }
    ThemedLabel* titleLabel() const { return title_; }
    ThemedLabel* subtitleLabel() const { return subtitle_; }
    Mascot* mascot() const { return mascot_; }

private:
    QWidget* page_;
    QWidget* header_;
    QVBoxLayout* column_;
    ThemedLabel* title_;
    ThemedLabel* subtitle_;
    Mascot* mascot_ = nullptr;
};

} // namespace moxly

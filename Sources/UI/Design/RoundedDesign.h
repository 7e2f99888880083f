#pragma once
// The rounded font design for a whole window's content: in a widget marked with apply() and in
// all its descendants, every font of the system family becomes the rounded family at the same
// size and weight (the heavier weights at the rounded family's boldest). It holds for widgets made
// later too: an application-wide filter converts a widget's own font when the widget is polished
// and whenever it is given a new one, converts a whole part built elsewhere when it joins the
// tree, and gives pop-ups that hang from the tree (menus, a picker's
// list) the rounded form of the font they would inherit. A widget whose property keepsDesign is
// true keeps its fonts, with its descendants.
//
// Widgets that paint text themselves take their font through adapt():
//
//     RoundedDesign::apply(settingsWindow);
//     p.setFont(RoundedDesign::adapt(this, Typography::system(12)));
//
// Main thread only.
#include <QFont>
#include <QObject>

class QWidget;

namespace moxly {

class RoundedDesign : public QObject {
    Q_OBJECT
public:
    static constexpr const char* keepsDesign = "moxlyKeepsFontDesign";
    static constexpr const char* marker = "moxlyRoundedDesign";

    // Marks root, converts it and its descendants now, and keeps converting them.
    static void apply(QWidget* root);
    // Whether the widget lies in a marked tree (and not under a widget that keeps its design).
    static bool applies(const QWidget* widget);
    // The rounded form of a system-family font; other fonts are returned as they are.
    static QFont rounded(const QFont& font);
    // The font as the widget should draw it: rounded() where applies(widget).
    static QFont adapt(const QWidget* widget, const QFont& font);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RoundedDesign() = default;
    static void convert(QWidget* widget);
    static void convertTree(QWidget* root);
};

} // namespace moxly

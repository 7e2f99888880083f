#pragma once
// One application's rule in the Apps & Websites pane: its icon, a header that opens and closes
// the row (name, a mark while it has instructions, a chevron turning down when open), the on/off
// switch and a delete button; while open, an instructions field of 2 to 5 lines bound to the
// stored rule and saved on every keystroke. show() updates the row in place, so a field being
// typed in keeps its focus and caret.
#include "Core/Settings/AppRule.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace moxly {

class Animator;
class AppIconView;
class Settings;
class Toggle;

// The clickable name part of a rule row.
class AppRuleHeader : public QAbstractButton {
    Q_OBJECT
public:
    explicit AppRuleHeader(QWidget* parent = nullptr);
    void show(const QString& name, bool marked, bool expanded);
    bool marked() const { return marked_; }
    // The chevron's turn in degrees: 0 closed … 90 open (animated).
    double chevronAngle() const { return angle_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    bool marked_ = false;
    bool expanded_ = false;
    double angle_ = 0;
    Animator* turn_;
};

class AppRuleRow : public QWidget {
    Q_OBJECT
public:
    AppRuleRow(Settings& settings, const AppRule& rule, std::function<void()> toggleExpand, QWidget* parent = nullptr);

    // The rule as the pane drew it, and whether the row is open.
    void show(const AppRule& rule, bool expanded);

    static QString placeholder(const QString& name);

    const AppRule& rule() const { return rule_; }
    bool isExpanded() const { return expanded_; }
    AppIconView* iconView() const { return iconView_; }
    AppRuleHeader* header() const { return header_; }
    Toggle* toggle() const { return toggle_; }
    QToolButton* trashButton() const { return trash_; }
    QPlainTextEdit* instructionsField() const { return field_; }

private:
    void instructionsEdited();
    void fitField();

    Settings& settings_;
    AppRule rule_;
    bool expanded_ = false;
    AppIconView* iconView_;
    AppRuleHeader* header_;
    Toggle* toggle_;
    QToolButton* trash_;
    QPlainTextEdit* field_;
};

} // namespace moxly

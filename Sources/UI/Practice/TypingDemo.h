#pragma once
// The onboarding's typing demonstration: a mock "New Message" window (a centred caption title, a
// plain close button, a divider) in which the demo's script types a message in 15-point text with a
// steady accent caret "|" and the suggestion after it in the secondary colour at 0.7, and a "tab"
// key cap below that is pressed for every accepted piece. The suggestion fades in over 0.12 s when
// it appears and fades away at the end; typed text appears at once. A card of radius 12 on the text
// background, a faint edge and a soft shadow (drawn outside the widget).
//
// The script runs while the widget is shown: hiding or destroying it cancels the script, which
// then never touches the widget again. The width and outer padding are the caller's.
#include "UI/Practice/TypingDemoModel.h"

#include <QString>
#include <QWidget>
#include <memory>

class QTextLayout;

namespace moxly {

class Animator;
class DemoKey;

class TypingDemo : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 12;
    static constexpr qreal fontSize = 15;
    static constexpr qreal ghostOpacity = 0.7;
    static constexpr qreal minMessageHeight = 70;
    static constexpr qreal messagePadding = 14;
    static constexpr qreal barPadding = 10;
    static constexpr qreal closeSize = 8;

    explicit TypingDemo(Scheduler& scheduler, TypingDemoModel::Random random = TypingDemoModel::uniform(),
                        QWidget* parent = nullptr);
    ~TypingDemo() override;

    const TypingDemoModel& model() const { return model_; }
    const DemoKey& key() const { return *key_; }
    // Where the message is drawn, in the widget.
    QRectF messageRect() const;
    // The opacity the suggestion is drawn at now (0.7 when fully shown).
    qreal ghostAlpha() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void changed(TypingDemoModel::Change change);
    qreal titleBarHeight() const;
    qreal keyRowHeight() const;
    // The message laid out in a frame of the given width.
    std::unique_ptr<QTextLayout> messageLayout(qreal width) const;
    void placeKey();

    TypingDemoModel model_;
    DemoKey* key_;
    Animator* ghostFade_;
    QString shownGhost_; // the suggestion as drawn (kept while it fades away)
};

} // namespace moxly

#pragma once
// The practice window's own plain text editor, served to the completion controller like another
// application's field. activate() makes its LocalTextSource (owned here; the controller holds it
// weakly) and registers it; from then on the view asks for refreshes when its selection changes
// (at once), when any window stops being the active one or the view loses the focus (at once), and
// when it takes the focus (50 ms later, registering its source again first, so the most recently
// focused practice view is the one served).
//
// The caret is painted by the view itself, in the insertion-point colour (Qt would draw it in the
// text colour). Main thread only.
#include "UI/Practice/PracticeServices.h"

#include <QBasicTimer>
#include <QColor>
#include <QPlainTextEdit>
#include <memory>
#include <optional>

namespace moxly {

class LocalTextSource;
class LocalTextViewQt;

class PlaygroundTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int64_t focusInRefreshMs = 50;
    static constexpr qreal caretWidth = 2;

    explicit PlaygroundTextView(const PracticeServices& services, QWidget* parent = nullptr);
    ~PlaygroundTextView() override;

    // Creates the source, registers it and starts following the selection and the windows; also
    // installs the application's key bridge when it is not there yet. Once.
    void activate();
    // The source activate() made (none before).
    const std::shared_ptr<LocalTextSource>& source() const { return source_; }

    // Space between the frame and the text: across and down (also kept on the right and bottom).
    void setTextInset(qreal across, qreal down);
    QMargins textInset() const { return viewportMargins(); }
    void setInsertionPointColor(const QColor& color);
    QColor insertionPointColor() const;
    // Where the caret is drawn, in the viewport (also while it blinks off); nothing while text is
    // selected.
    std::optional<QRectF> caretDrawRect() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void refresh(int64_t afterMs);
    void restartBlink();
    void updateCaret();

    PracticeServices services_;
    std::shared_ptr<LocalTextViewQt> view_;
    std::shared_ptr<LocalTextSource> source_;
    std::optional<QColor> caretColor_;
    QBasicTimer blink_;
    bool caretOn_ = false;
    QRect caretDrawn_;
};

} // namespace moxly

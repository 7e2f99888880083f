#include "UI/Practice/PlaygroundTextView.h"
#include "Core/Field/LocalTextSource.h"
#include "Core/Field/LocalTextView.h"
#include "Core/Field/ScreenGeometry.h"
#include "UI/Practice/AppKeyBridge.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QTextCursor>
#include <QTimerEvent>
#include <QWindow>

namespace moxly {

// The editor as the practice source sees it. Rectangles leave in screen coordinates.
class LocalTextViewQt final : public LocalTextView {
public:
    LocalTextViewQt(PlaygroundTextView* editor, const Screens& screens) : editor_(editor), screens_(screens) {}

    bool hasKeyboardFocus() const override
    {
        return editor_ && editor_->window()->isActiveWindow() && editor_->hasFocus() &&
            QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
    QString text() const override { return editor_ ? editor_->toPlainText() : QString(); }
    qint64 selectionStart() const override { return editor_ ? editor_->textCursor().selectionStart() : 0; }
    qint64 selectionLength() const override
    {
        if (!editor_)
            return 0;
        const QTextCursor c = editor_->textCursor();
        return c.selectionEnd() - c.selectionStart();
    }
    std::optional<QRectF> caretRect(qint64 location) const override
    {
        if (!editor_)
            return std::nullopt;
        QTextCursor c(editor_->document());
        c.setPosition(int(std::min<qint64>(location, editor_->document()->characterCount() - 1)));
        return toScreen(QRectF(editor_->cursorRect(c)));
    }
    std::optional<double> lineStartX() const override
    {
        if (!editor_)
            return std::nullopt;
        // Where the first line's text starts: the document margin, as laid out.
        const double inset = editor_->cursorRect(QTextCursor(editor_->document())).left();
        const auto r = toScreen(QRectF(inset, 0, 1, 1));
        return r ? std::optional(r->x()) : std::nullopt;
    }
    std::optional<QRectF> visibleFrame() const override
    {
        if (!editor_)
            return std::nullopt;
        // The viewport with the text inset around it: what the user sees of the text's area.
        const QMargins m = editor_->textInset();
        return toScreen(QRectF(editor_->viewport()->rect()).adjusted(-m.left(), -m.top(), m.right(), m.bottom()));
    }
    std::optional<QFont> font() const override { return editor_ ? std::optional(editor_->font()) : std::nullopt; }
    std::optional<QColor> textColor() const override
    {
        return editor_ ? std::optional(editor_->palette().color(QPalette::Text)) : std::nullopt;
    }
    void replaceText(qint64 start, qint64 end, const QString& text) override
    {
        if (!editor_)
            return;
        QTextCursor c(editor_->document());
        const int last = editor_->document()->characterCount() - 1;
        c.setPosition(int(std::clamp<qint64>(start, 0, last)));
        c.setPosition(int(std::clamp<qint64>(end, 0, last)), QTextCursor::KeepAnchor);
        c.insertText(text);
        editor_->setTextCursor(c);
    }

private:
    // A rectangle of the editor's viewport in screen coordinates.
    std::optional<QRectF> toScreen(const QRectF& r) const
    {
        const QPointF topLeft = editor_->viewport()->mapToGlobal(r.topLeft());
        return ScreenGeometry::toCocoa(QRectF(topLeft, r.size()), screens_);
    }

    QPointer<PlaygroundTextView> editor_;
    const Screens& screens_;
};

PlaygroundTextView::PlaygroundTextView(const PracticeServices& services, QWidget* parent)
    : QPlainTextEdit(parent), services_(services)
{
    // Qt's own caret would take the text colour; ours is painted in paintEvent.
    setCursorWidth(0);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &PlaygroundTextView::restartBlink);
    connect(this, &QPlainTextEdit::selectionChanged, this, &PlaygroundTextView::updateCaret);
}

PlaygroundTextView::~PlaygroundTextView()
{
    // The editor's own teardown may still report cursor moves; nothing of ours may answer them.
    disconnect(this, nullptr, this, nullptr);
    if (qApp)
        disconnect(qApp, nullptr, this, nullptr);
}

void PlaygroundTextView::activate()
{
    if (source_)
        return;
    view_ = std::make_shared<LocalTextViewQt>(this, *services_.screens);
    const QString bundleID = QGuiApplication::desktopFileName();
    source_ = std::make_shared<LocalTextSource>(view_, int32_t(QCoreApplication::applicationPid()),
                                                bundleID.isEmpty() ? std::nullopt : std::optional(bundleID));
    services_.setLocalSource(source_);
    if (services_.keyTap)
        AppKeyBridge::install(*services_.keyTap);

    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { refresh(0); });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { refresh(0); });
    // A window that stops being the active one: the focus window changes away from it.
    connect(qApp, &QGuiApplication::focusWindowChanged, this,
            [this, last = QPointer<QWindow>(QGuiApplication::focusWindow())](QWindow* now) mutable {
                if (last && last != now)
                    refresh(0);
                last = now;
            });
}

void PlaygroundTextView::setTextInset(qreal across, qreal down)
{
    setViewportMargins(qRound(across), qRound(down), qRound(across), qRound(down));
}

void PlaygroundTextView::setInsertionPointColor(const QColor& color)
{
    caretColor_ = color;
    updateCaret();
}

QColor PlaygroundTextView::insertionPointColor() const
{
    return caretColor_.value_or(palette().color(QPalette::Text));
}

std::optional<QRectF> PlaygroundTextView::caretDrawRect() const
{
    if (textCursor().hasSelection())
        return std::nullopt;
    const QRect r = cursorRect();
    return QRectF(r.x(), r.y(), caretWidth, r.height());
}

void PlaygroundTextView::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    if (source_) {
        services_.setLocalSource(source_);
        refresh(focusInRefreshMs);
    }
    restartBlink();
}

void PlaygroundTextView::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (source_)
        refresh(0);
    blink_.stop();
    caretOn_ = false;
    updateCaret();
}

void PlaygroundTextView::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    caretDrawn_ = {};
    if (!caretOn_ || !hasFocus() || isReadOnly())
        return;
    if (const auto r = caretDrawRect()) {
        QPainter painter(viewport());
        painter.fillRect(*r, insertionPointColor());
        caretDrawn_ = r->toAlignedRect();
    }
}

void PlaygroundTextView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != blink_.timerId()) {
        QPlainTextEdit::timerEvent(event);
        return;
    }
    caretOn_ = !caretOn_;
    updateCaret();
}

// The caret shows steadily after every move and then blinks at the desktop's rate (not at all when
// that is 0).
void PlaygroundTextView::restartBlink()
{
    caretOn_ = hasFocus();
    blink_.stop();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (caretOn_ && flash > 0)
        blink_.start(flash / 2, this);
    updateCaret();
}

void PlaygroundTextView::updateCaret()
{
    // Where it was drawn last and where it goes now.
    viewport()->update(caretDrawn_.adjusted(-1, -1, 1, 1));
    if (const auto r = caretDrawRect())
        viewport()->update(r->toAlignedRect().adjusted(-1, -1, 1, 1));
}

void PlaygroundTextView::refresh(int64_t afterMs) { services_.scheduleRefresh(afterMs); }

} // namespace moxly

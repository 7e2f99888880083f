#include "UI/Practice/PlaygroundTextView.h"
#include "Core/Field/LocalTextSource.h"
#include "UI/Practice/AppKeyBridge.h"
#include "UI/Practice/LocalTextViewQt.h"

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

PlaygroundTextView::PlaygroundTextView(const PracticeServices& services, QWidget* parent)
    : QPlainTextEdit(parent), services_(services)
{
    // Qt's own caret would take the text colour; ours is painted in paintEvent.
    setCursorWidth(0);
    setAccessibleName(QStringLiteral("Practice text"));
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

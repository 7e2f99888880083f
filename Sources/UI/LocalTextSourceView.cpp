#include "UI/LocalTextSourceView.h"
#include "Core/Completion/CompletionController.h"
#include "Core/Field/LocalTextSource.h"
#include "Core/Field/LocalTextView.h"
#include "Core/Field/ScreenGeometry.h"
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>

namespace moxly {

// The editor as the practice source sees it. Rectangles leave in screen coordinates.
class LocalTextViewQt final : public LocalTextView {
public:
    LocalTextViewQt(QPlainTextEdit* editor, const Screens& screens) : editor_(editor), screens_(screens) {}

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
        return editor_ ? toScreen(QRectF(editor_->viewport()->rect())) : std::nullopt;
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

    QPointer<QPlainTextEdit> editor_;
    const Screens& screens_;
};

LocalTextSourceView* LocalTextSourceView::attach(QPlainTextEdit* editor, CompletionController& controller,
                                                 const Screens& screens)
{
    return new LocalTextSourceView(editor, controller, screens);
}

LocalTextSourceView::LocalTextSourceView(QPlainTextEdit* editor, CompletionController& controller,
                                         const Screens& screens)
    : QObject(editor), controller_(controller),
      view_(std::make_shared<LocalTextViewQt>(editor, screens)),
      source_(std::make_shared<LocalTextSource>(view_, int32_t(QCoreApplication::applicationPid()),
                                                QGuiApplication::desktopFileName().isEmpty()
                                                    ? std::nullopt
                                                    : std::optional(QGuiApplication::desktopFileName())))
{
    controller_.setLocalSource(source_);
    editor->installEventFilter(this);
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this, [this] { refresh(0); });
    connect(editor, &QPlainTextEdit::selectionChanged, this, [this] { refresh(0); });
    // A window that stops being the active one: the focus window changes away from it.
    connect(qApp, &QApplication::focusWindowChanged, this, [this, last = QPointer<QWindow>(QGuiApplication::focusWindow())](
                                                               QWindow* now) mutable {
        if (last && last != now)
            refresh(0);
        last = now;
    });
}

void LocalTextSourceView::refresh(int64_t afterMs) { controller_.scheduleRefresh(afterMs); }

bool LocalTextSourceView::eventFilter(QObject* watched, QEvent* event)
{
    // The editor is our parent; compared as a plain object, since events still arrive while it is
    // being destroyed.
    if (watched == parent()) {
        if (event->type() == QEvent::FocusIn) {
            controller_.setLocalSource(source_);
            refresh(focusInRefreshMs);
        } else if (event->type() == QEvent::FocusOut) {
            refresh(0);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace moxly

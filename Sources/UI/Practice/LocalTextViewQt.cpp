#include "UI/Practice/LocalTextViewQt.h"
#include "Core/Field/ScreenGeometry.h"
#include "UI/Practice/PlaygroundTextView.h"

#include <QGuiApplication>
#include <QTextCursor>

#include <algorithm>

namespace moxly {

LocalTextViewQt::LocalTextViewQt(PlaygroundTextView* editor, const Screens& screens)
    : editor_(editor), screens_(screens)
{
}

bool LocalTextViewQt::hasKeyboardFocus() const
{
    return editor_ && editor_->window()->isActiveWindow() && editor_->hasFocus() &&
        QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QString LocalTextViewQt::text() const { return editor_ ? editor_->toPlainText() : QString(); }

qint64 LocalTextViewQt::selectionStart() const { return editor_ ? editor_->textCursor().selectionStart() : 0; }

qint64 LocalTextViewQt::selectionLength() const
{
    if (!editor_)
        return 0;
    const QTextCursor c = editor_->textCursor();
    return c.selectionEnd() - c.selectionStart();
}

std::optional<QRectF> LocalTextViewQt::caretRect(qint64 location) const
{
    if (!editor_)
        return std::nullopt;
    QTextCursor c(editor_->document());
    c.setPosition(int(std::min<qint64>(location, editor_->document()->characterCount() - 1)));
    return toScreen(QRectF(editor_->cursorRect(c)));
}

std::optional<double> LocalTextViewQt::lineStartX() const
{
    if (!editor_)
        return std::nullopt;
    // Where the first line's text starts: the document margin, as laid out.
    const double inset = editor_->cursorRect(QTextCursor(editor_->document())).left();
    const auto r = toScreen(QRectF(inset, 0, 1, 1));
    return r ? std::optional(r->x()) : std::nullopt;
}

std::optional<QRectF> LocalTextViewQt::visibleFrame() const
{
    if (!editor_)
        return std::nullopt;
    // The viewport with the text inset around it: what the user sees of the text's area.
    const QMargins m = editor_->textInset();
    return toScreen(QRectF(editor_->viewport()->rect()).adjusted(-m.left(), -m.top(), m.right(), m.bottom()));
}

std::optional<QFont> LocalTextViewQt::font() const { return editor_ ? std::optional(editor_->font()) : std::nullopt; }

std::optional<QColor> LocalTextViewQt::textColor() const
{
    return editor_ ? std::optional(editor_->palette().color(QPalette::Text)) : std::nullopt;
}

void LocalTextViewQt::replaceText(qint64 start, qint64 end, const QString& text)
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

std::optional<QRectF> LocalTextViewQt::toScreen(const QRectF& r) const
{
    const QPointF topLeft = editor_->viewport()->mapToGlobal(r.topLeft());
    return ScreenGeometry::toCocoa(QRectF(topLeft, r.size()), screens_);
}

} // namespace moxly

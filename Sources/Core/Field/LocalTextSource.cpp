#include "Core/Field/LocalTextSource.h"
#include "Support/TextUtil.h"
#include <algorithm>

namespace moxly {

LocalTextSource::LocalTextSource(std::weak_ptr<LocalTextView> view, int32_t pid, std::optional<QString> bundleID)
    : view_(std::move(view)), pid_(pid), bundleID_(std::move(bundleID))
{
}

bool LocalTextSource::isActive() const
{
    const auto view = view_.lock();
    return view && view->hasKeyboardFocus();
}

LocalTextSource::Selection LocalTextSource::clampedSelection(const LocalTextView& view, qint64 textLength)
{
    Selection s;
    s.start = std::clamp<qint64>(view.selectionStart(), 0, textLength);
    s.length = std::clamp<qint64>(view.selectionLength(), 0, textLength - s.start);
    return s;
}

std::optional<TextContext> LocalTextSource::snapshot()
{
    const auto view = view_.lock();
    if (!view || !view->hasKeyboardFocus())
        return std::nullopt;
    const QString text = view->text();
    const qint64 total = text.size();
    const Selection sel = clampedSelection(*view, total);

    TextContext c;
    c.fieldKey = TextContext::localFieldKey(quintptr(view.get()));
    c.pid = pid_;
    c.bundleID = bundleID_;
    c.appName = QStringLiteral("Notes");
    c.windowTitle = QStringLiteral("Practice");
    c.caretLocation = sel.start;
    c.hasSelection = sel.length > 0;

    // A window edge that falls inside a surrogate pair keeps half a character; drop it.
    const qint64 beforeStart = std::max<qint64>(sel.start - TextContext::maxTextBefore, 0);
    c.textBefore = text.mid(beforeStart, sel.start - beforeStart);
    if (!c.textBefore.isEmpty() && c.textBefore.front().isLowSurrogate())
        c.textBefore.remove(0, 1);
    const qint64 afterStart = sel.start + sel.length;
    c.textAfter = text.mid(afterStart, std::min<qint64>(total - afterStart, TextContext::maxTextAfter));
    if (!c.textAfter.isEmpty() && c.textAfter.back().isHighSurrogate())
        c.textAfter.chop(1);

    c.font = view->font();
    c.textColor = view->textColor();
    if (const auto r = view->caretRect(sel.start)) {
        double height = r->height();
        if (!(height >= minCaretHeight))
            height = c.font && c.font->pointSizeF() > 0 ? c.font->pointSizeF() * caretHeightPerPoint
                                                        : fallbackCaretHeight;
        c.caretRect = QRectF(r->x(), r->y(), 1, height);
    }
    c.lineStartX = view->lineStartX();
    c.fieldFrame = view->visibleFrame();
    c.isSingleLine = false;
    return c;
}

void LocalTextSource::insert(const QString& text, const TextContext&)
{
    const auto view = view_.lock();
    if (!view)
        return;
    const Selection sel = clampedSelection(*view, view->text().size());
    view->replaceText(sel.start, sel.start + sel.length, text);
}

void LocalTextSource::replace(int deleting, const QString& text, const TextContext&)
{
    const auto view = view_.lock();
    if (!view)
        return;
    const QString all = view->text();
    const Selection sel = clampedSelection(*view, all.size());
    // Count whole characters back from the selection start, so that no half of an emoji or a
    // letter without its combining mark stays behind.
    const QString before = all.left(sel.start);
    const qint64 kept = std::max<qint64>(TextUtil::characterCount(before) - std::max(deleting, 0), 0);
    const qint64 start = std::min<qint64>(TextUtil::utf16Offset(before, kept), sel.start);
    view->replaceText(start, sel.start + sel.length, text);
}

} // namespace moxly

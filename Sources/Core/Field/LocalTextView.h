#pragma once
// What the practice window's text source needs of its text view. The view itself belongs to the
// user interface; the source holds it weakly and asks it everything afresh on every call.
// Positions and lengths are UTF-16 units; rectangles are in AppKit's screen coordinates (origin at
// the lower-left corner of the primary screen). Main thread only.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <optional>

namespace moxly {

class LocalTextView {
public:
    virtual ~LocalTextView() = default;

    // The view's window is the active window, the view has that window's keyboard focus, and this
    // application is the active one.
    virtual bool hasKeyboardFocus() const = 0;
    virtual QString text() const = 0;
    virtual qint64 selectionStart() const = 0;
    virtual qint64 selectionLength() const = 0;
    // The rectangle of the empty range at the location (its height may be 0), if it can be placed.
    virtual std::optional<QRectF> caretRect(qint64 location) const = 0;
    // The screen x where the view's lines start (left inset plus line padding).
    virtual std::optional<double> lineStartX() const = 0;
    // The visible part of the text.
    virtual std::optional<QRectF> visibleFrame() const = 0;
    virtual std::optional<QFont> font() const = 0;
    virtual std::optional<QColor> textColor() const = 0;
    // Replaces the units from `start` up to `end` with the text as typing would (one undo step),
    // leaving the caret after it.
    virtual void replaceText(qint64 start, qint64 end, const QString& text) = 0;
};

} // namespace moxly

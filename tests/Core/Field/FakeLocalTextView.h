#pragma once
// A practice text view as plain data: tests set its text, selection, focus and geometry, and see
// every replacement applied to the text.
#include "Core/Field/LocalTextView.h"
#include <QList>
#include <algorithm>

namespace moxly::test {

class FakeLocalTextView final : public LocalTextView {
public:
    bool focused = true;
    QString content;
    qint64 selStart = 0;
    qint64 selLength = 0;
    std::optional<QRectF> caret = QRectF(100, 500, 0, 18);
    std::optional<double> lineStart = 112;
    std::optional<QRectF> frame = QRectF(100, 300, 400, 300);
    std::optional<QFont> viewFont;
    std::optional<QColor> color = QColor(Qt::black);
    struct Edit {
        qint64 start, end;
        QString text;
    };
    QList<Edit> edits;
    // How often the text was read: once per snapshot.
    mutable int reads = 0;

    // The text with the caret after it.
    void type(const QString& text)
    {
        content = text;
        selStart = text.size();
        selLength = 0;
    }

    bool hasKeyboardFocus() const override { return focused; }
    QString text() const override
    {
        ++reads;
        return content;
    }
    qint64 selectionStart() const override { return selStart; }
    qint64 selectionLength() const override { return selLength; }
    std::optional<QRectF> caretRect(qint64) const override { return caret; }
    std::optional<double> lineStartX() const override { return lineStart; }
    std::optional<QRectF> visibleFrame() const override { return frame; }
    std::optional<QFont> font() const override { return viewFont; }
    std::optional<QColor> textColor() const override { return color; }
    void replaceText(qint64 start, qint64 end, const QString& text) override
    {
        edits.append({start, end, text});
        content.replace(start, end - start, text);
        selStart = start + text.size();
        selLength = 0;
    }
};

} // namespace moxly::test

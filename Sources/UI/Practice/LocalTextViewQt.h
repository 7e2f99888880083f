#pragma once
// The practice editor as the practice source sees it: text, selection and geometry read afresh on
// every call, rectangles in screen coordinates. Holds the editor weakly; once it is gone every
// call gives nothing. Main thread only.
#include "Core/Field/LocalTextView.h"

#include <QPointer>

namespace moxly {

class PlaygroundTextView;
class Screens;

class LocalTextViewQt final : public LocalTextView {
public:
    LocalTextViewQt(PlaygroundTextView* editor, const Screens& screens);

    bool hasKeyboardFocus() const override;
    QString text() const override;
    qint64 selectionStart() const override;
    qint64 selectionLength() const override;
    std::optional<QRectF> caretRect(qint64 location) const override;
    std::optional<double> lineStartX() const override;
    std::optional<QRectF> visibleFrame() const override;
    std::optional<QFont> font() const override;
    std::optional<QColor> textColor() const override;
    void replaceText(qint64 start, qint64 end, const QString& text) override;

private:
    // A rectangle of the editor's viewport in screen coordinates.
    std::optional<QRectF> toScreen(const QRectF& r) const;

    QPointer<PlaygroundTextView> editor_;
    const Screens& screens_;
};

} // namespace moxly

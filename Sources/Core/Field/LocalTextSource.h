#pragma once
// The text source of the practice window: the application's own text view, served to the
// completion pipeline like another application's field. Holds the view weakly: once the view is
// gone every operation does nothing or gives nothing. Main thread only.
#include "Core/Field/LocalTextView.h"
#include "Core/Field/TextSource.h"
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace moxly {

class LocalTextSource final : public TextSource {
public:
    static constexpr double caretHeightPerPoint = 1.25;
    static constexpr double fallbackCaretHeight = 20;
    static constexpr double minCaretHeight = 2;

    // `pid` and `bundleID` are this application's own.
    LocalTextSource(std::weak_ptr<LocalTextView> view, int32_t pid, std::optional<QString> bundleID);

    // The view still exists and has the keyboard focus of the active window of the active application.
    bool isActive() const;

    // Nothing unless active. An empty view still gives a snapshot (with the caret at 0).
    std::optional<TextContext> snapshot() override;
    // Puts the text in place of the view's selection (the caret when nothing is selected).
    void insert(const QString& text, const TextContext& into) override;
    // Replaces the `deleting` characters (grapheme clusters) before the selection and the selection
    // itself with the text.
    void replace(int deleting, const QString& text, const TextContext& into) override;

private:
    struct Selection {
        qint64 start = 0;
        qint64 length = 0;
    };
    static Selection clampedSelection(const LocalTextView& view, qint64 textLength);

    std::weak_ptr<LocalTextView> view_;
    int32_t pid_;
    std::optional<QString> bundleID_;
};

} // namespace moxly

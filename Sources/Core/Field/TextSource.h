#pragma once
// The one way the completion pipeline reads and edits the focused text field. Implementations are
// objects with identity (the controller may keep one by a weak reference).
#include "Core/Field/TextContext.h"
#include <optional>

namespace moxly {

class TextSource {
public:
    virtual ~TextSource() = default;
    // The focused field now, or nothing when no field can be read. Synchronous.
    virtual std::optional<TextContext> snapshot() = 0;
    // Inserts the text at the caret of the focused field. `into` is the snapshot the caller's
    // decision rested on; implementations do not consult it.
    virtual void insert(const QString& text, const TextContext& into) = 0;
    // Removes the `deleting` characters before the caret and inserts the text in their place.
    virtual void replace(int deleting, const QString& text, const TextContext& into) = 0;
};

} // namespace moxly

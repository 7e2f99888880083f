#pragma once
// What one read of the focused field found: the field, or why there is none. A field that did
// not answer may still be there and answer the next read; a field that is not there, or must not
// be read, is not.
#include "Core/Field/TextContext.h"
#include <optional>
#include <utility>

namespace moxly {

struct FieldRead {
    enum class Empty {
        // No readable field has the focus: none, it went away, it is secure, not editable, a
        // search or address field, or nothing may be read (no permission, this program in front).
        noField,
        // The focused field did not answer: a call failed or went unanswered.
        failed,
    };

    std::optional<TextContext> context;
    Empty empty = Empty::noField; // why there is no context

    // The read's field, or no readable field when there is none.
    static FieldRead of(std::optional<TextContext> ctx) { return FieldRead{std::move(ctx), Empty::noField}; }
    static FieldRead none(Empty why) { return FieldRead{std::nullopt, why}; }

    // Nothing came because the field did not answer.
    bool failed() const { return !context && empty == Empty::failed; }
};

} // namespace moxly

#pragma once
// A proposed correction of what the user just typed. The controller replaces `original` plus
// `trailing` before the caret with `replacement` plus `trailing`.
#include <QString>

namespace moxly {

struct Fix {
    enum class Kind { spelling, capitalization, grammar };

    Kind kind = Kind::spelling;
    QString original;     // the word, or the sentence for grammar
    QString replacement;  // what goes in its place
    QString trailing;     // the characters typed after `original` (punctuation and blanks)
    bool confident = false;  // sure enough to apply without asking

    bool operator==(const Fix&) const = default;
};

} // namespace moxly

#pragma once
// The font family that fontconfig draws for a family name as toolkits report it over the
// accessibility bus. A name is read the way a toolkit's font description is written:
// - a list of names ("Cantarell, sans-serif", CSS and Pango lists) gives the first name that
//   fontconfig knows, an installed family or a name its configuration has rules for (the generic
//   aliases "sans-serif", "Monospace", "Serif", "system-ui", and the metric aliases such as
//   "Arial"), even when that alias lands on the default family;
// - quoted names ("\"Monospace\"", Qt 5) and Scintilla's mark of a Pango font name
//   ("!Monospace") are read without the quotes and the mark, a quoted name with style words
//   after the quotes ("\"DejaVu Serif\" Bold 12") as the name in the quotes;
// - style words after a family ("DejaVu Sans Mono Bold", "Monospace Ultra-Condensed 11", "Serif
//   Roman 12") are dropped: the weights, slants and widths in fontconfig's own table of names,
//   those words with Pango's "ultra", "extra", "semi" or "demi" before them ("Ultra-Heavy"),
//   Pango's variants ("Small-Caps"), and sizes with or without a unit ("11", "10.5", "11pt",
//   "14px"). A name that fontconfig knows as it is ("DejaVu Sans Mono", "Inter Light") is taken
//   as it is.
// A name that names nothing fontconfig knows gives fontconfig's default family, as it would for the
// application.
//
// The answer is another process's string, read on the accessibility thread at every snapshot, so
// the cost is bounded whatever its length: only the names within its first `maxCharacters`
// characters (a name cut there is left out) and of those the first `maxNames` are read, each name costs fontconfig at most two substitutions (the name as
// written and the family before its style words; the steps between are looked up among the
// installed families), and the chosen family one match. Answers are remembered.
#include <QString>
#include <cstdint>

namespace moxly::FontconfigFamily {

constexpr int maxCharacters = 256;
constexpr int maxNames = 8;

// The family fontconfig resolves `name` to; empty only when fontconfig has no fonts at all.
QString resolve(const QString& name);

// How many times fontconfig has been asked to substitute, list or match for a name since the
// program started (for tests of the cost).
uint64_t queries();

} // namespace moxly::FontconfigFamily

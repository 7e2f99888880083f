#pragma once
// The font family that fontconfig draws for a family name as toolkits report it over the
// accessibility bus: generic aliases ("Monospace", "Sans", "Serif", "monospace") become the family
// the system's configuration picks for them, CSS-style lists ("Cantarell, sans-serif") and quoted
// names ("\"Monospace\"") are read as a list of names, and a name with style words after the
// family ("DejaVu Sans Mono Bold", "Monospace Bold 11") is taken for its family. A name that names
// nothing fontconfig knows gives fontconfig's default family, as it would for the application.
#include <QString>

namespace moxly::FontconfigFamily {

// The family fontconfig resolves `name` to; empty only when fontconfig has no fonts at all.
QString resolve(const QString& name);

} // namespace moxly::FontconfigFamily

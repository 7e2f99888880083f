#pragma once
// The plain-text prompt of a downloaded base model: a few header lines that set the scene, an
// empty line, then the tail of the text before the caret, which the model simply continues.
#include <QString>
#include <QStringList>

#include <optional>

namespace moxly {

class LocalPrompt {
public:
    // "App: …", then "Subject: …" (Mail) or "Window: …" when there is a title, "Names: …" when at
    // least two terms remain, "Following text (do not repeat): …" when there is text after the
    // caret, and an empty line. Lengths are counted in characters.
    static QString header(const QString& app, const std::optional<QString>& bundleID,
                          const std::optional<QString>& windowTitle, const QStringList& terms,
                          const std::optional<QString>& textAfter);

    // The last part of the text before the caret: all of it up to 600 characters, otherwise a tail
    // of 400 to 599 characters whose start moves in steps of 200 (so the model's cached prefix
    // survives typing), moved forward to a word start when one follows within 60 characters.
    static QString window(const QString& textBefore);

    // One header value on one line: line breaks become spaces, spaces and tabs are trimmed from
    // both ends, and at most `maxCharacters` characters are kept.
    static QString clean(const QString& value, int maxCharacters);
};

} // namespace moxly

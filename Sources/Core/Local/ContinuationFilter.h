#pragma once
// Turns a base model's raw continuation into the text to show, or rejects it with a reason: cut at
// the first line break and after the first sentence end, minus what already follows the caret,
// rejected when empty, an echo of the text before the caret, a placeholder, a loop or too short.
// Also the stop rule the generation loop applies while decoding.
#include "Core/Settings/SettingsValues.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace moxly {

class ContinuationFilter {
public:
    enum class Discard { empty, repeatsPrefix, placeholder, loop, tooShort };
    // "empty", "repeatsPrefix", "placeholder", "loop", "tooShort" (written to the debug log).
    static QString rawValue(Discard reason);

    struct Result {
        std::optional<QString> text;      // the continuation to show
        std::optional<Discard> discard;   // why there is none
    };

    // The regular expressions, compiled once.
    // A period, exclamation or question mark with any closing quotes or brackets, before whitespace.
    static const QRegularExpression& sentenceEnd();
    // Bracketed, angle-bracketed or braced place-holders, "lorem ipsum", ___, XXX, "<|".
    static const QRegularExpression& placeholder();
    // Word characters, apostrophes and hyphens.
    static const QRegularExpression& wordPattern();

    // Strips the heal prefix, truncates, removes the overlap with the text after the caret, checks
    // the discard rules and trims trailing spaces and tabs. Exactly one of the two is present.
    static Result finish(const QString& generated, const std::optional<QString>& healPrefix,
                         const QString& textBefore, const std::optional<QString>& textAfter,
                         CompletionLength length);

    // Cut before the first line feed or carriage return, then right after the first sentence end.
    static QString truncate(const QString& text);

    // The stop rule while decoding: a line feed, or a sentence end followed by whitespace.
    static bool shouldStop(const QString& decoded);

    static std::optional<Discard> discardReason(const QString& text, const QString& textBefore,
                                                CompletionLength length);

    // Whether the candidate continues the word the caret stands in.
    static bool isMidWordCompletion(const QString& candidate, const QString& textBefore);

private:
    static QString trimOverlapWithAfter(const QString& text, const QString& after);
    static bool endsSentence(const QString& text);
};

} // namespace moxly

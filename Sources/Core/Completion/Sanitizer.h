#pragma once
// Turns an engine's raw answer into exactly the characters the user would type next, and holds
// the language detection and typo suspicion shared by the completion pipeline.
//
// The functions run on the main thread. Text is judged in user-perceived characters (grapheme
// clusters): a letter's first code point is alphabetic, a number's has a numeric type; a word
// character is a letter, a number, "'" or "’"; a blank is U+0020 only.
#include "Core/Settings/SettingsValues.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace moxly {

class LanguageRecognizer;
class SpellChecker;

class Sanitizer {
public:
    Sanitizer() = delete;

    // The cleaned continuation, or none when the answer is rejected (empty, chatter, a refusal,
    // nothing but whitespace, or not plausible after a finished sentence).
    static std::optional<QString> clean(const QString& raw, const QString& before, const QString& after,
                                        CompletionLength length);

    // True when the word being typed at the end of `before` looks misspelt: more than 3 letters,
    // unknown to the spell checker, and no known word starts with it.
    static bool suspectsTypo(const QString& before);

    // The spell-checker language of a text (as "en_US"), judged on its last 400 characters; a text
    // of 11 characters or fewer keeps the language detected last.
    static QString detectLanguage(const QString& text);

    // The text's dominant language among userLanguages() when the recognizer is at least 50 %
    // sure of it, otherwise the first user language.
    static std::optional<QString> dominantLanguage(const QString& text);

    // The longest run of word characters at the end / start of a text.
    static QString trailingWord(const QString& text);
    static QString leadingWord(const QString& text);

    // True for "a", "i", "A", "I", digit strings and words the spell checker knows.
    static bool isWord(const QString& candidate);
    // A letter, a number or an apostrophe (straight or curly): the characters words are made of.
    static bool isWordCharacter(const QString& c);

    // Steps of clean().
    // Drops what the answer repeats of the text before the caret: a rewritten partial word, or
    // the last 6 to 80 characters.
    static QString removeEcho(const QString& answer, const QString& before);
    // Adds or removes the blank between the text before the caret and the answer, and capitalises
    // the start of a new sentence; empty when the answer cannot follow the word before the caret.
    static QString fixLeadingSpace(const QString& answer, const QString& before);
    // Cuts the answer to the chosen length.
    static QString limitLength(const QString& answer, CompletionLength length, const QString& before);

    // Process-wide values.
    // The shared spell checker and language recognizer.
    static SpellChecker& spell();
    static LanguageRecognizer& recognizer();
    // The language codes of the user's preferred languages, each once, "en" appended when absent;
    // computed on first use.
    static const QStringList& userLanguages();
    // The spell-checker language detected last; "en" at start.
    static QString language();

    // The language codes of preferred-language identifiers ("de-AT" → "de"): the locale's
    // language code, or the first two characters when the identifier names no known language;
    // each once, "en" appended when absent.
    static QStringList languageCodes(const QStringList& preferredLanguages);

    // Tests: sets the user languages and puts the detected language back to "en".
    static void resetForTesting(const QStringList& userLanguages);
};

} // namespace moxly

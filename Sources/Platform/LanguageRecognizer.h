#pragma once
// Recognition of the dominant language of a text, restricted to a set of candidate languages.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace moxly {

class LanguageRecognizer {
public:
    // The best hypothesis: a language code ("en", "de", …) and its probability in [0, 1].
    struct Hypothesis {
        QString language;
        double probability = 0;
        bool operator==(const Hypothesis&) const = default;
    };

    virtual ~LanguageRecognizer() = default;

    // The dominant language of text among the given language codes (compared by their base
    // language, so "en" matches "en-GB"); the answer names the code as it stands in candidates.
    // None when the text names no candidate (empty text, digits only, another language).
    virtual std::optional<Hypothesis> dominantLanguage(const QString& text, const QStringList& candidates) const = 0;

    // The process-wide recognizer (the CLD2 backend) until setShared() replaces it; nullptr
    // restores it. The caller keeps ownership and must outlive its use.
    static LanguageRecognizer& shared();
    static void setShared(LanguageRecognizer* recognizer);

    // The user's preferred languages as BCP 47 identifiers ("de-DE", "en"), most preferred first,
    // each once: the entries of LANGUAGE (colon-separated), then the messages locale (the first set
    // of LC_ALL, LC_MESSAGES, LANG). Encoding and modifier suffixes are dropped; "C" and "POSIX"
    // are skipped. Empty when nothing is set.
    static QStringList preferredLanguages(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

    // The base language of a code or identifier, lower-cased, with old codes replaced by the
    // current ones: "en-US" → "en", "iw" → "he", "no" → "nb".
    static QString baseLanguage(const QString& code);
};

} // namespace moxly

#pragma once
// The spell checker shared by the writing memory, the sanitizer and the fix engine: checks single
// words, proposes guesses for a misspelt word, completes a partial word, and ignores words the user
// dismissed for the rest of the process. Every operation may be called from any thread.
#include <QString>
#include <QStringList>

#include <optional>

namespace moxly {

class SpellChecker {
public:
    virtual ~SpellChecker() = default;

    // The process-wide checker (the Hunspell backend over the system dictionaries). Until
    // setShared() replaces it, the first call creates it and starts preparing the current language
    // in the background.
    static SpellChecker& shared();
    // Replaces the process-wide checker (tests, the simulated desktop); nullptr restores the
    // default. The caller keeps ownership and must outlive its use.
    static void setShared(SpellChecker* checker);

    // True when the checker finds no misspelling in the word: a known word, an ignored word, or a
    // word with nothing to check (empty, blanks only). An empty language means the current one;
    // an unavailable language falls back to the current one.
    virtual bool check(const QString& word, const QString& language = QString()) = 0;

    // Corrections for a misspelt word, best first in the checker's own order; empty for a known
    // word or when nothing comes close.
    virtual QStringList guesses(const QString& word, const QString& language = QString()) = 0;

    // Known words that begin with the partial word (letter case ignored, the result in the
    // partial's case style), shortest first then alphabetical, the partial itself left out; at
    // most `limit` of them. Empty while the language's word index is still being built.
    QStringList completions(const QString& partial, const QString& language = QString(), int limit = 100)
    {
        return completionsIfReady(partial, language, limit).value_or(QStringList());
    }
    // The same, but nothing at all while the language's word index is still being built, so that
    // "not ready" does not read as "no word begins so".
    virtual std::optional<QStringList> completionsIfReady(const QString& partial, const QString& language = QString(),
                                                          int limit = 100) = 0;

    // Counts the word as known in every language until the process ends.
    virtual void ignoreWord(const QString& word) = 0;

    // The languages with a dictionary, as identifiers such as "en_US", sorted.
    virtual QStringList availableLanguages() = 0;

    // The language used when none is given.
    virtual QString language() = 0;
    virtual void setLanguage(const QString& language) = 0;

    // Picks the dictionary for a requested language: the identifier itself when available, else the
    // first available one that starts with it followed by "_" ("en" → "en_US"), else the current
    // language. Shared by the implementations.
    static QString resolveLanguage(const QString& requested, const QStringList& available,
                                   const QString& current);

    // Recases a dictionary word in the style of what the user typed: all capitals when the typed
    // text has two or more letters and all are capitals, a capital first letter when its first
    // letter is a capital, otherwise the word as the dictionary spells it.
    static QString matchCase(const QString& word, const QString& typed);

    // True when `word` equals `ignored`, or `ignored` with a capital first letter, or `ignored` in
    // capitals: an ignored "moxly" also covers "Moxly" and "MOXLY", but an ignored "Moxly" does not
    // cover "moxly".
    static bool coveredByIgnored(const QString& word, const QString& ignored);
};

} // namespace moxly

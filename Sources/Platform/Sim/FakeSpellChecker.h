#pragma once
// A scripted spell checker for tests: a small dictionary of known words, scripted guesses and
// completions, and a record of what was asked. Words are known in every language unless added
// for one language only.
//
//   FakeSpellChecker spell({"hello", "help", "world"});
//   spell.setGuesses("helo", {"hello", "help"});
//   SpellChecker::setShared(&spell);
#include "Platform/SpellChecker.h"

#include <QHash>
#include <QSet>

#include <mutex>

namespace moxly {

class FakeSpellChecker final : public SpellChecker {
public:
    explicit FakeSpellChecker(const QStringList& words = {}, const QStringList& languages = {QStringLiteral("en")});

    // Known words: in every language (empty language) or in one. Matching follows the dictionary
    // rule for case: a lower-case word is also known capitalised or in capitals.
    void addWords(const QStringList& words, const QString& language = QString());
    // Guesses for a misspelt word (exact match); none when not scripted.
    void setGuesses(const QString& word, const QStringList& guesses);
    // Completions for a partial word (exact match). Without a script, completions are the known
    // words that begin with the partial, as the real checker gives them.
    void setCompletions(const QString& partial, const QStringList& completions);
    void setAvailableLanguages(const QStringList& languages);
    // While false, completions are "not ready yet", as while a real word index is being built.
    void setIndexReady(bool ready);

    // What was asked: every word passed to check(), guesses() and completions(), in order, and
    // the language each resolved to.
    QStringList checkedWords() const;
    QStringList checkedLanguages() const;
    QStringList guessedWords() const;
    QStringList completedWords() const;
    QStringList ignoredWords() const;

    bool check(const QString& word, const QString& language = QString()) override;
    QStringList guesses(const QString& word, const QString& language = QString()) override;
    std::optional<QStringList> completionsIfReady(const QString& partial, const QString& language = QString(),
                                                  int limit = 100) override;
    void ignoreWord(const QString& word) override;
    QStringList availableLanguages() override;
    QString language() override;
    void setLanguage(const QString& language) override;

private:
    bool knownLocked(const QString& word, const QString& language) const;
    QString resolveLocked(const QString& language) const;

    mutable std::mutex mutex_;
    QHash<QString, QSet<QString>> words_; // language ("" = all) → words
    QHash<QString, QStringList> guesses_;
    QHash<QString, QStringList> completions_;
    QStringList languages_;
    QString current_;
    bool indexReady_ = true;
    QStringList ignored_;
    QStringList checked_, checkedLanguages_, guessed_, completed_;
};

} // namespace moxly

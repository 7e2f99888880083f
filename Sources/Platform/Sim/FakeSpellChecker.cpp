#include "Platform/Sim/FakeSpellChecker.h"

#include <algorithm>

namespace moxly {

FakeSpellChecker::FakeSpellChecker(const QStringList& words, const QStringList& languages)
    : languages_(languages), current_(languages.value(0))
{
    addWords(words);
}

void FakeSpellChecker::addWords(const QStringList& words, const QString& language)
{
    std::lock_guard guard(mutex_);
    for (const QString& w : words)
        words_[language].insert(w);
}

void FakeSpellChecker::setGuesses(const QString& word, const QStringList& guesses)
{
    std::lock_guard guard(mutex_);
    guesses_[word] = guesses;
}

void FakeSpellChecker::setCompletions(const QString& partial, const QStringList& completions)
{
    std::lock_guard guard(mutex_);
    completions_[partial] = completions;
}

void FakeSpellChecker::setAvailableLanguages(const QStringList& languages)
{
    std::lock_guard guard(mutex_);
    languages_ = languages;
    if (!languages_.contains(current_))
        current_ = languages_.value(0);
}

QStringList FakeSpellChecker::checkedWords() const
{
    std::lock_guard guard(mutex_);
    return checked_;
}

QStringList FakeSpellChecker::checkedLanguages() const
{
    std::lock_guard guard(mutex_);
    return checkedLanguages_;
}

QStringList FakeSpellChecker::guessedWords() const
{
    std::lock_guard guard(mutex_);
    return guessed_;
}

QStringList FakeSpellChecker::completedWords() const
{
    std::lock_guard guard(mutex_);
    return completed_;
}

QStringList FakeSpellChecker::ignoredWords() const
{
    std::lock_guard guard(mutex_);
    return ignored_;
}

QString FakeSpellChecker::resolveLocked(const QString& language) const
{
    return resolveLanguage(language.isEmpty() ? current_ : language, languages_, current_);
}

bool FakeSpellChecker::knownLocked(const QString& word, const QString& language) const
{
    if (word.trimmed().isEmpty())
        return true;
    for (const QString& ig : ignored_)
        if (coveredByIgnored(word, ig))
            return true;
    for (const QString& lang : {QString(), language}) {
        auto it = words_.find(lang);
        if (it == words_.end())
            continue;
        for (const QString& known : *it)
            if (coveredByIgnored(word, known))
                return true;
    }
    return false;
}

bool FakeSpellChecker::check(const QString& word, const QString& language)
{
    std::lock_guard guard(mutex_);
    const QString lang = resolveLocked(language);
    checked_.append(word);
    checkedLanguages_.append(lang);
    return knownLocked(word, lang);
}

QStringList FakeSpellChecker::guesses(const QString& word, const QString& language)
{
    std::lock_guard guard(mutex_);
    guessed_.append(word);
    if (knownLocked(word, resolveLocked(language)))
        return {};
    return guesses_.value(word);
}

std::optional<QStringList> FakeSpellChecker::completionsIfReady(const QString& partial, const QString& language,
                                                                int limit)
{
    std::lock_guard guard(mutex_);
    completed_.append(partial);
    if (!indexReady_)
        return std::nullopt;
    QStringList result;
    if (auto it = completions_.find(partial); it != completions_.end()) {
        result = *it;
    } else if (!partial.isEmpty()) {
        const QString lang = resolveLocked(language);
        for (const QString& l : {QString(), lang})
            for (const QString& w : words_.value(l))
                if (w.size() > partial.size() && w.startsWith(partial, Qt::CaseInsensitive))
                    result.append(matchCase(w, partial));
        result.removeDuplicates();
        std::sort(result.begin(), result.end(), [](const QString& a, const QString& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
    }
    if (limit >= 0 && result.size() > limit)
        result.resize(limit);
    return result;
}

void FakeSpellChecker::setIndexReady(bool ready)
{
    std::lock_guard guard(mutex_);
    indexReady_ = ready;
}

void FakeSpellChecker::ignoreWord(const QString& word)
{
    std::lock_guard guard(mutex_);
    if (!word.isEmpty() && !ignored_.contains(word))
        ignored_.append(word);
}

QStringList FakeSpellChecker::availableLanguages()
{
    std::lock_guard guard(mutex_);
    return languages_;
}

QString FakeSpellChecker::language()
{
    std::lock_guard guard(mutex_);
    return current_;
}

void FakeSpellChecker::setLanguage(const QString& language)
{
    std::lock_guard guard(mutex_);
    const QString id = resolveLanguage(language, languages_, QString());
    if (!id.isEmpty())
        current_ = id;
}

} // namespace moxly

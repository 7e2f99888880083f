#pragma once
// The spell checker over Hunspell and the system's dictionaries (<language>.aff and <language>.dic
// pairs). Hunspell is not thread-safe, so each language's instance is used under its own lock.
// Completions come from a word index built once per language on a background thread.
#include "Platform/SpellChecker.h"

#include <QSet>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Hunspell;

namespace moxly {

class HunspellWordIndex;

class HunspellSpellChecker final : public SpellChecker {
public:
    // Looks for dictionaries in `folders` (earlier folders win). The current language is
    // `language` when available, else the one named by the locale environment (LC_ALL,
    // LC_MESSAGES, LANG), else the first English one, else the first found.
    explicit HunspellSpellChecker(const QStringList& folders = defaultFolders(), const QString& language = QString());
    ~HunspellSpellChecker() override;

    // $DICPATH's folders, then ~/.local/share/hunspell, /usr/share/hunspell, /usr/share/myspell
    // and /usr/share/myspell/dicts.
    static QStringList defaultFolders();

    // Starts loading the language's dictionary and building its word index in the background;
    // does nothing when that has started already. Empty: the current language.
    void prepare(const QString& language = QString());
    // Waits until the language's word index is ready or failed; false when timeoutMs passed first.
    bool waitForIndex(const QString& language, int timeoutMs);

    bool check(const QString& word, const QString& language = QString()) override;
    QStringList guesses(const QString& word, const QString& language = QString()) override;
    std::optional<QStringList> completionsIfReady(const QString& partial, const QString& language = QString(),
                                                  int limit = 100) override;
    void ignoreWord(const QString& word) override;
    QStringList availableLanguages() override;
    QString language() override;
    void setLanguage(const QString& language) override;

private:
    struct Dictionary;

    Dictionary* dictionaryFor(const QString& language);
    // Runs fn with the language's loaded Hunspell under its lock; false when it cannot load.
    template <typename F>
    bool withHunspell(Dictionary& d, F&& fn);
    bool isIgnored(const QString& word) const;
    void buildIndex(Dictionary* d);

    std::map<QString, std::unique_ptr<Dictionary>> dictionaries_; // fixed after construction
    QStringList languages_;

    mutable std::mutex mutex_; // guards everything below
    std::condition_variable indexChanged_;
    QString current_;
    QSet<QString> ignored_;
    QSet<QString> ignoredUpper_;
    std::vector<std::thread> builders_;
    std::atomic<bool> stopping_{false};
};

} // namespace moxly

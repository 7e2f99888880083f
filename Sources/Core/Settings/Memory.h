#pragma once
// The writing memory: names and unusual terms the user types and the completions the user
// accepted, learned on this machine only and kept in "memory.json". It hands out prompt hints and
// the stable terms, and lets the settings window list, remove and forget what was learned.
//
// Threads: observe(), the spell-checker query and the per-field texts belong to the main thread;
// the learned profile is read and changed only on the serial queue "moxly.memory" (learning steps
// are queued without waiting, readers wait). The counts are published on the main thread.
#include "Platform/SpellChecker.h"
#include "Support/GuardedFile.h"
#include "Support/Scheduler.h"
#include "Support/SerialQueue.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace moxly {

class Memory : public QObject {
    Q_OBJECT
public:
    struct Term {
        int64_t n = 0;    // times recorded
        int64_t last = 0; // day number of the last recording
        bool name = false;
        std::optional<QString> display; // the spelling to show and put in prompts
        bool operator==(const Term&) const = default;
    };
    struct Example {
        QString app;
        QString before;   // at most the last 70 characters before the caret
        QString accepted; // at most the first 90 characters accepted
        int64_t day = 0;
        bool operator==(const Example&) const = default;
    };
    struct Profile {
        std::map<QString, Term> terms; // lower-cased word → term
        QList<Example> examples;       // oldest first
        int64_t version = 1;
    };
    struct LearnedTerm {
        QString key;
        QString display;
        int64_t count = 0;
        bool isName = false;
    };
    struct LearnedPhrase {
        int index = 0; // position in the stored list, 0 for the oldest
        QString app;
        QString before;
        QString accepted;
        // The identity for lists: index, before and accepted.
        QString id() const;
    };
    struct Snapshot {
        QList<LearnedTerm> terms;     // by score, best first
        QList<LearnedPhrase> phrases; // newest first
    };

    static constexpr int maxTerms = 800;
    static constexpr int prunedTerms = 600;
    static constexpr int maxExamples = 300;
    static constexpr int maxFields = 40;
    static constexpr int64_t saveDelayMs = 5000;

    // `main` is the main thread's scheduler (counts, the save delay); `learnLocally` reads the
    // setting of that name. Loads `url` at once; any failure leaves an empty memory, and a file
    // that exists but cannot be read or decoded is never written over without a copy (GuardedFile).
    Memory(Scheduler& main, SpellChecker& spell, std::function<bool()> learnLocally, const QString& url,
           QObject* parent = nullptr);
    ~Memory() override;

    // The application's memory, created on first use.
    static Memory& shared();
    // "memory.json" in the application folder, which is created (0700) on the way.
    static QString defaultUrl();

    const QString& url() const { return url_; }
    int termCount() const { return termCount_; }
    int exampleCount() const { return exampleCount_; }

    // Learning (main thread).
    // One snapshot of the focused field: when it grew by one separator, the word before it may
    // be learned.
    void observe(const QString& fieldKey, const QString& textBefore, bool secure);
    // An accepted suggestion (or part of one) with the text that preceded it.
    void learnAccepted(const QString& app, const QString& before, const QString& accepted);
    // A word the user kept when dismissing a spelling fix.
    void learnCorrection(const QString& word);

    // Readers; they wait for the queue and must not be called on it.
    // The block of names, terms and similar earlier completions for the prompt, or nothing.
    std::optional<QString> hints(const QString& app, const QString& before);
    // The best `limit` stable names and terms, in alphabetical order regardless of case.
    QStringList stableTerms(int limit);
    Snapshot snapshot();

    // Management (not gated by the setting).
    void removeTerm(const QString& key);
    // Removes the phrase the caller showed, only while the stored entry at its index still holds
    // the same application, text before and accepted text.
    void removePhrase(const LearnedPhrase& shown);
    void forgetEverything();
    // Writes the memory now, cancelling the pending save; waits for the queue.
    void flush();

signals:
    void objectWillChange();
    void termCountChanged(int termCount);
    void exampleCountChanged(int exampleCount);

private:
    // Steps on the caller's (main) thread.
    void learnWord(const QString& text);
    // Queued steps and their helpers; everything below runs on queue_.
    void record(const QString& term, bool name);
    void prune(int64_t today);
    void publishCounts();
    void scheduleSave();
    void save();
    int64_t today() const;
    std::vector<std::pair<QString, const Term*>> termsByScore(int64_t today, bool stableOnly) const;
    QList<const Example*> pickExamples(const QString& app, const QString& before, int64_t today) const;

    Scheduler& main_;
    SpellChecker& spell_;
    std::function<bool()> learnLocally_;
    QString url_;
    GuardedFile file_;    // read in the constructor, then written on queue_ only
    QString lastSaveError_; // queue_ only

    int termCount_ = 0;
    int exampleCount_ = 0;
    QHash<QString, QString> lastSeen_; // main thread only

    Profile profile_;    // queue_ only (and the constructor)
    TaskHandle saveWork_; // queue_ only
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last, so that its destructor runs the queued steps while the profile still exists.
    SerialQueue queue_{QStringLiteral("moxly.memory")};
};

} // namespace moxly

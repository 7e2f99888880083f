#pragma once
// Proposes corrections of what the user has just typed: a spelling or capitalization fix for the
// word before the caret (from the shared spell checker), and a grammar fix for a just-finished
// sentence (from the system model, checked before it is offered). What to do with a fix is the
// controller's decision.
//
// spellingFix(), finishedSentence() and ignored() belong to the main thread; proofread() runs on a
// pool thread. Text is judged in user-perceived characters, with the sanitizer's character classes.
#include "Core/Completion/Fix.h"
#include "Support/CancelToken.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace moxly {

class SpellChecker;
class SystemModel;

class FixEngine {
public:
    FixEngine() = delete;

    // A spelling (or contraction) or capitalization fix for the word at the end of `before`, or
    // none. `midWordHasNoCompletions`: the caller suspects a typo in the word being typed, which
    // allows a fix (never confident) before the word is finished.
    static std::optional<Fix> spellingFix(const QString& before, bool midWordHasNoCompletions);

    // The sentence just finished at the end of `before` (12 to 320 characters, more than three
    // words, no address) and the blanks typed after it.
    struct FinishedSentence {
        QString sentence;
        QString trailing;
        bool operator==(const FinishedSentence&) const = default;
    };
    static std::optional<FinishedSentence> finishedSentence(const QString& before);

    // The system model's correction of a sentence, or none: model unavailable, an error, `cancel`
    // set meanwhile, or an answer validated() rejects. Blocks while the model responds.
    static std::optional<QString> proofread(const QString& sentence, const CancelToken& cancel);
    static std::optional<QString> proofread(const QString& sentence, const CancelToken& cancel, SystemModel& model);

    // The model's output as a correction of `original`, or none when it is empty, unchanged,
    // chatter, or changes too much.
    static std::optional<QString> validated(const QString& output, const QString& original);

    // Optimal-string-alignment edit distance over characters (adjacent transpositions cost 1).
    static int damerau(const QString& a, const QString& b);
    // Edit distance between two lists of lower-cased words; a substitution is free when the words
    // are equal once punctuation is trimmed from both ends.
    static int wordDistance(const QStringList& a, const QStringList& b);

    // The text before the caret as prefix, word and up to three trailing characters.
    struct Split {
        QString prefix;
        QString word;
        QString trailing;
        bool operator==(const Split&) const = default;
    };
    static std::optional<Split> split(const QString& before);
    // The prefix, trimmed of whitespace other than line breaks, is empty or ends a sentence.
    static bool isSentenceStart(const QString& prefix);

    // The shared spell checker (the sanitizer's).
    static SpellChecker& spell();
    // Lower-cased words the user dismissed on a spelling card; never offered again in this
    // process. Main thread only.
    static QSet<QString>& ignored();

    // The proofreading instructions and worked examples (sentence, corrected sentence).
    static QString proofInstructions();
    static const QList<QPair<QString, QString>>& proofShots();
    static constexpr int proofMaxTokens = 120;
};

} // namespace moxly

#pragma once
// A language recognizer for tests: answers from rules the test sets and records what it was asked.
#include "Platform/LanguageRecognizer.h"

#include <QList>
#include <mutex>

namespace moxly {

class ScriptedLanguageRecognizer final : public LanguageRecognizer {
public:
    struct Call {
        QString text;
        QStringList candidates;
    };

    // Texts containing marker are in language with the given probability. Rules are tried in the
    // order they were added; an empty marker matches every text.
    void answer(const QString& marker, const QString& language, double probability = 1.0);
    void clear();

    // The first matching rule whose language is among the candidates (by base language); the
    // answer names the candidate. None when no rule matches.
    std::optional<Hypothesis> dominantLanguage(const QString& text, const QStringList& candidates) const override;

    QList<Call> calls() const;

private:
    struct Rule {
        QString marker;
        QString language;
        double probability;
    };
    mutable std::mutex mutex_;
    QList<Rule> rules_;
    mutable QList<Call> calls_;
};

} // namespace moxly

#include "Platform/Sim/ScriptedLanguageRecognizer.h"

namespace moxly {

void ScriptedLanguageRecognizer::answer(const QString& marker, const QString& language, double probability)
{
    std::lock_guard lock(mutex_);
    rules_.append({marker, language, probability});
}

void ScriptedLanguageRecognizer::clear()
{
    std::lock_guard lock(mutex_);
    rules_.clear();
    calls_.clear();
}

std::optional<LanguageRecognizer::Hypothesis> ScriptedLanguageRecognizer::dominantLanguage(
    const QString& text, const QStringList& candidates) const
{
    std::lock_guard lock(mutex_);
    calls_.append({text, candidates});
    for (const Rule& rule : rules_) {
        if (!text.contains(rule.marker))
            continue;
        for (const QString& candidate : candidates) {
            if (baseLanguage(candidate) == baseLanguage(rule.language))
                return Hypothesis{candidate, rule.probability};
        }
    }
    return std::nullopt;
}

QList<ScriptedLanguageRecognizer::Call> ScriptedLanguageRecognizer::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

} // namespace moxly

#pragma once
// The Linux language recognizer, over the compact language detector (CLD2).
#include "Platform/LanguageRecognizer.h"

namespace moxly {

class LanguageRecognizerCld2 final : public LanguageRecognizer {
public:
    // The detector scores the text's letters; the candidates it finds among its three best
    // languages compete, each with its share of the text. The probability is the best candidate's
    // share of all the text it recognised as some language, so a text wholly in one candidate
    // gives 1 and a half-and-half mixture about 0.5.
    std::optional<Hypothesis> dominantLanguage(const QString& text, const QStringList& candidates) const override;
};

} // namespace moxly

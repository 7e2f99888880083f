#include "Platform/LanguageRecognizerCld2.h"

#include <cstdio> // the detector's header uses FILE without including it
#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

namespace moxly {

namespace {

// The detector refuses text that is not interchange-valid UTF-8 (control characters,
// noncharacters, unpaired surrogates); those become blanks, which it ignores anyway.
QByteArray detectorText(const QString& text)
{
    QList<uint> codePoints = text.toUcs4(); // unpaired surrogates become U+FFFD
    for (uint& c : codePoints) {
        const bool control = c < 0x20 ? (c != u'\t' && c != u'\n' && c != u'\r') : (c >= 0x7F && c < 0xA0);
        if (control || QChar::isNonCharacter(c))
            c = u' ';
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), codePoints.size()).toUtf8();
}

} // namespace

std::optional<LanguageRecognizer::Hypothesis> LanguageRecognizerCld2::dominantLanguage(
    const QString& text, const QStringList& candidates) const
{
    if (text.isEmpty() || candidates.isEmpty())
        return std::nullopt;
    const QByteArray utf8 = detectorText(text);

    // The candidates are passed as a content-language hint, which raises their scores.
    QStringList hintCodes;
    for (const QString& candidate : candidates)
        hintCodes.append(baseLanguage(candidate));
    const QByteArray hint = hintCodes.join(u',').toLatin1();
    const CLD2::CLDHints hints{hint.constData(), nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};

    CLD2::Language languages[3];
    int percents[3] = {0, 0, 0};
    double scores[3];
    int textBytes = 0;
    bool reliable = false;
    int validBytes = 0;
    CLD2::ExtDetectLanguageSummaryCheckUTF8(utf8.constData(), int(utf8.size()), true, &hints,
        CLD2::kCLDFlagBestEffort, languages, percents, scores, nullptr, &textBytes, &reliable, &validBytes);
    if (validBytes < utf8.size())
        return std::nullopt;

    int recognised = 0;
    int bestIndex = -1;
    int bestPercent = 0;
    for (int i = 0; i < 3; ++i) {
        if (languages[i] == CLD2::UNKNOWN_LANGUAGE || percents[i] <= 0)
            continue;
        recognised += percents[i];
        const QString base = baseLanguage(QString::fromLatin1(CLD2::LanguageCode(languages[i])));
        const qsizetype at = hintCodes.indexOf(base);
        if (at >= 0 && percents[i] > bestPercent) {
            bestPercent = percents[i];
            bestIndex = int(at);
        }
    }
    if (bestIndex < 0 || recognised <= 0)
        return std::nullopt;
    return Hypothesis{candidates[bestIndex], double(bestPercent) / double(recognised)};
}

} // namespace moxly

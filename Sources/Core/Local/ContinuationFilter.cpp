#include "Core/Local/ContinuationFilter.h"

#include "Support/TextUtil.h"

#include <QRegularExpressionMatchIterator>
#include <QStringList>

namespace moxly {

namespace {

bool isWordCharacter(const QString& c)
{
    return TextUtil::isLetterOrNumber(c) || c == QLatin1String("_");
}

bool isSpaceOrTab(const QString& c) { return c == QLatin1String(" ") || c == QLatin1String("\t"); }

// Whether `s` begins with `prefix` and the prefix ends on a character boundary of `s`.
bool startsWithCharacters(const QString& s, const QString& prefix)
{
    if (!s.startsWith(prefix))
        return false;
    return prefix.size() == s.size() || TextUtil::boundaryAtOrBefore(s, prefix.size()) == prefix.size();
}

} // namespace

QString ContinuationFilter::rawValue(Discard reason)
{
    switch (reason) {
    case Discard::empty: return QStringLiteral("empty");
    case Discard::repeatsPrefix: return QStringLiteral("repeatsPrefix");
    case Discard::placeholder: return QStringLiteral("placeholder");
    case Discard::loop: return QStringLiteral("loop");
    case Discard::tooShort: return QStringLiteral("tooShort");
    }
    return {};
}

const QRegularExpression& ContinuationFilter::sentenceEnd()
{
    static const QRegularExpression re(QStringLiteral(R"([.!?]['")\]]*(?=\s))"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& ContinuationFilter::placeholder()
{
    static const QRegularExpression re(
        QStringLiteral(R"(\[[^\]\n]*\]|<[^>\n]*>|\{[^}\n]*\}|lorem ipsum|_{3,}|X{3,}|<\|)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& ContinuationFilter::wordPattern()
{
    // Word characters spelt out: letters, marks, numbers and connector punctuation. PCRE2's \w
    // leaves combining marks out, which would split "नमस्ते" or a decomposed "café" in two.
    static const QRegularExpression re(QStringLiteral("[\\p{L}\\p{M}\\p{N}\\p{Pc}'\u2019\\-]+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool ContinuationFilter::shouldStop(const QString& decoded)
{
    return decoded.contains(QLatin1Char('\n')) || sentenceEnd().match(decoded).hasMatch();
}

QString ContinuationFilter::truncate(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] == QLatin1Char('\n') || out[i] == QLatin1Char('\r')) {
            out.truncate(i);
            break;
        }
    }
    const QRegularExpressionMatch end = sentenceEnd().match(out);
    if (end.hasMatch())
        out.truncate(end.capturedEnd());
    return out;
}

QString ContinuationFilter::trimOverlapWithAfter(const QString& text, const QString& after)
{
    const QString lowerText = text.toLower();
    const QString lowerAfter = after.toLower();
    const qsizetype longest =
        std::min<qsizetype>(48, std::min(TextUtil::characterCount(lowerText), TextUtil::characterCount(lowerAfter)));
    for (qsizetype k = longest; k >= 2; --k) {
        if (startsWithCharacters(lowerAfter, TextUtil::suffix(lowerText, k)))
            return TextUtil::dropLast(text, k);
    }
    return text;
}

bool ContinuationFilter::isMidWordCompletion(const QString& candidate, const QString& textBefore)
{
    if (textBefore.isEmpty() || candidate.isEmpty())
        return false;
    return isWordCharacter(TextUtil::lastCharacter(textBefore)) && isWordCharacter(TextUtil::firstCharacter(candidate));
}

bool ContinuationFilter::endsSentence(const QString& text)
{
    static const QStringList closing{QStringLiteral("'"), QStringLiteral("\""), QStringLiteral(")"),
                                     QStringLiteral("]"), QStringLiteral("\u201D"), QStringLiteral("\u2019")};
    const QString stripped = TextUtil::trimEnd(text, [](const QString& c) { return closing.contains(c); });
    const QString last = TextUtil::lastCharacter(stripped);
    return last == QLatin1String(".") || last == QLatin1String("!") || last == QLatin1String("?");
}

std::optional<ContinuationFilter::Discard> ContinuationFilter::discardReason(const QString& text,
                                                                             const QString& textBefore,
                                                                             CompletionLength length)
{
    const auto isWhitespace = [](const QString& c) { return TextUtil::isWhitespace(c); };
    const QString t = TextUtil::trim(text, isWhitespace);
    if (t.isEmpty())
        return Discard::empty;

    if (TextUtil::characterCount(t) >= 10) {
        const QString head = TextUtil::prefix(t, 12);
        if (head.contains(QLatin1Char(' ')) && TextUtil::suffix(textBefore, 400).contains(head))
            return Discard::repeatsPrefix;
        const QString tail = TextUtil::trim(TextUtil::suffix(textBefore, 14), isWhitespace);
        if (TextUtil::characterCount(tail) >= 10 && text.contains(tail))
            return Discard::repeatsPrefix;
    }

    if (placeholder().match(text).hasMatch())
        return Discard::placeholder;

    QStringList words;
    for (auto it = wordPattern().globalMatch(text); it.hasNext();)
        words << it.next().captured();
    if (words.size() > 3) {
        for (qsizetype i = 0; i + 2 < words.size(); ++i) {
            if (words[i] == words[i + 1] && words[i + 1] == words[i + 2])
                return Discard::loop;
        }
    }

    if (length != CompletionLength::currentWord && words.size() < 2 && !isMidWordCompletion(text, textBefore)) {
        if (!endsSentence(t))
            return Discard::tooShort;
        if (endsSentence(TextUtil::trim(textBefore, isWhitespace)))
            return Discard::tooShort;
    }
    return std::nullopt;
}

ContinuationFilter::Result ContinuationFilter::finish(const QString& generated,
                                                      const std::optional<QString>& healPrefix,
                                                      const QString& textBefore,
                                                      const std::optional<QString>& textAfter,
                                                      CompletionLength length)
{
    QString text = generated;
    if (healPrefix && startsWithCharacters(text, *healPrefix))
        text.remove(0, healPrefix->size());

    text = truncate(text);

    if (textAfter) {
        const QString after = TextUtil::trim(*textAfter, isSpaceOrTab);
        if (!after.isEmpty())
            text = trimOverlapWithAfter(text, after);
    }

    if (const auto reason = discardReason(text, textBefore, length))
        return {std::nullopt, reason};

    return {TextUtil::trimEnd(text, isSpaceOrTab), std::nullopt};
}

} // namespace moxly

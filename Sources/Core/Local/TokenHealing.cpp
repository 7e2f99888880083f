#include "Core/Local/TokenHealing.h"

#include "Support/TextUtil.h"

namespace moxly {

namespace {

bool isWordCharacter(const QString& c)
{
    return TextUtil::isLetterOrNumber(c) || c == QLatin1String("_");
}

// Whether `text` ends with `tail` and the tail starts on a character boundary of the text.
bool endsWithCharacters(const QString& text, const QString& tail)
{
    if (!text.endsWith(tail))
        return false;
    const qsizetype start = text.size() - tail.size();
    return TextUtil::boundaryAtOrBefore(text, start) == start;
}

bool hasNonWhitespace(const QString& s)
{
    for (const QString& c : TextUtil::characters(s))
        if (!TextUtil::isWhitespace(c))
            return true;
    return false;
}

} // namespace

HealPlan TokenHealing::plan(const QString& text, const Encode& encode, const TokenText& tokenText,
                            const TokenTable& table)
{
    qsizetype kept = text.size();
    while (kept > 0 && text[kept - 1] == QLatin1Char(' '))
        --kept;
    const qsizetype spaces = text.size() - kept;

    if (spaces > 0 && kept > 0) {
        const QString candidate(spaces, QLatin1Char(' '));
        std::vector<int32_t> tokens = encode(text.left(kept));
        if (!tokens.empty() && table.hasToken(candidate))
            return {std::move(tokens), candidate};
        return {encode(text), std::nullopt};
    }

    std::vector<int32_t> tokens = encode(text);
    if (text.isEmpty() || !isWordCharacter(TextUtil::lastCharacter(text)))
        return {std::move(tokens), std::nullopt};
    if (tokens.size() < 3)
        return {std::move(tokens), std::nullopt};

    const std::optional<std::string> last = tokenText(tokens.back());
    if (!last)
        return {std::move(tokens), std::nullopt};
    const QString lastText = QString::fromStdString(*last);
    if (endsWithCharacters(text, lastText) && hasNonWhitespace(lastText) && table.hasToken(lastText)) {
        tokens.pop_back();
        return {std::move(tokens), lastText};
    }
    return {std::move(tokens), std::nullopt};
}

} // namespace moxly

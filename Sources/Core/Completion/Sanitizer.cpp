#include "Core/Completion/Sanitizer.h"

#include "Platform/LanguageRecognizer.h"
#include "Platform/SpellChecker.h"
#include "Support/TextUtil.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace moxly {

namespace {

// The namespace's process-wide state, used on the main thread only.
struct State {
    std::optional<QStringList> userLanguages;
    QString language = QStringLiteral("en");
};

State& state()
{
    static State s;
    return s;
}

const QString kBlank = QStringLiteral(" ");
const QString kRightSingleQuote = QStringLiteral("\u2019");

bool isPlainSpace(const QString& c) { return c == kBlank; }

// Trimmed of whitespace other than line breaks.
QString trimmedLine(const QString& s) { return TextUtil::trim(s, TextUtil::isWhitespaceNotNewline); }

// The text before the caret without whitespace other than line breaks at its end; walks back from
// the end only, so a long text costs no more than a short one.
QString withoutTrailingSpace(const QString& s)
{
    if (s.isEmpty())
        return s;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.toEnd();
    qsizetype end = s.size();
    while (end > 0) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0 || !TextUtil::isWhitespaceNotNewline(s.mid(previous, end - previous)))
            break;
        end = previous;
    }
    return s.left(end);
}

QString withoutLeadingBlanks(const QString& s) { return TextUtil::trimStart(s, isPlainSpace); }

// The text up to its first line feed or carriage return.
QString firstLine(const QString& s)
{
    const qsizetype lf = s.indexOf(u'\n');
    const qsizetype cr = s.indexOf(u'\r');
    qsizetype end = s.size();
    if (lf >= 0)
        end = lf;
    if (cr >= 0 && cr < end)
        end = cr;
    return s.left(end);
}

bool endsSentence(const QString& trimmed)
{
    return trimmed.endsWith(u'.') || trimmed.endsWith(u'!') || trimmed.endsWith(u'?');
}

const QRegularExpression& trailingWhitespace()
{
    static const QRegularExpression re(QStringLiteral("\\s+$"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& sentenceEnd()
{
    static const QRegularExpression re(QStringLiteral("[.!?](\\s|$)"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Remembers isWord answers within one decision, so the spell checker is asked once per candidate.
class WordTest {
public:
    explicit WordTest(QString candidate) : candidate_(std::move(candidate)) {}
    bool operator()()
    {
        if (!answer_)
            answer_ = Sanitizer::isWord(candidate_);
        return *answer_;
    }

private:
    QString candidate_;
    std::optional<bool> answer_;
};

// Step 7 of the leading-space rule: a lower-case start after a finished sentence becomes a capital,
// except for a single-letter word other than "i".
QString capitaliseAfterSentenceEnd(const QString& answer, const QString& before)
{
    const QString trimmed = withoutTrailingSpace(before);
    if (!endsSentence(trimmed) || trimmed.endsWith(QStringLiteral("...")))
        return answer;
    const QList<qsizetype> bounds = TextUtil::boundaries(answer);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const QString c = answer.mid(bounds[i], bounds[i + 1] - bounds[i]);
        if (TextUtil::isWhitespace(c))
            continue;
        if (!TextUtil::isLowercase(c))
            return answer;
        const QString word = Sanitizer::leadingWord(answer.mid(bounds[i]));
        if (TextUtil::characterCount(word) <= 1 && word != u"i")
            return answer;
        return answer.left(bounds[i]) + c.toUpper() + answer.mid(bounds[i + 1]);
    }
    return answer;
}

} // namespace

bool Sanitizer::isWordCharacter(const QString& c)
{
    if (TextUtil::isLetterOrNumber(c))
        return true;
    const char32_t u = TextUtil::firstCodePoint(c);
    return u == u'\'' || u == 0x2019;
}

// MARK: process-wide values

SpellChecker& Sanitizer::spell() { return SpellChecker::shared(); }

LanguageRecognizer& Sanitizer::recognizer() { return LanguageRecognizer::shared(); }

const QStringList& Sanitizer::userLanguages()
{
    State& s = state();
    if (!s.userLanguages)
        s.userLanguages = languageCodes(LanguageRecognizer::preferredLanguages());
    return *s.userLanguages;
}

QString Sanitizer::language() { return state().language; }

QStringList Sanitizer::languageCodes(const QStringList& preferredLanguages)
{
    QStringList codes;
    for (const QString& identifier : preferredLanguages) {
        const QLocale::Language language = QLocale(identifier).language();
        const QString code = (language == QLocale::C || language == QLocale::AnyLanguage)
            ? identifier.left(2)
            : QLocale::languageToCode(language);
        if (!code.isEmpty() && !codes.contains(code))
            codes.append(code);
    }
    if (!codes.contains(QStringLiteral("en")))
        codes.append(QStringLiteral("en"));
    return codes;
}

void Sanitizer::resetForTesting(const QStringList& userLanguages)
{
    state().userLanguages = languageCodes(userLanguages);
    state().language = QStringLiteral("en");
}

// MARK: words

QString Sanitizer::trailingWord(const QString& text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype start = text.size();
    while (start > 0) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0 || !Sanitizer::isWordCharacter(text.mid(previous, start - previous)))
            break;
        start = previous;
    }
    return text.mid(start);
}

QString Sanitizer::leadingWord(const QString& text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || !Sanitizer::isWordCharacter(text.mid(end, next - end)))
            break;
        end = next;
    }
    return text.left(end);
}

bool Sanitizer::isWord(const QString& candidate)
{
    if (candidate.isEmpty())
        return false;
    const QStringList characters = TextUtil::characters(candidate);
    if (characters.size() == 1) {
        const QString& c = characters.first();
        return c == u"a" || c == u"i" || c == u"A" || c == u"I" || TextUtil::isNumber(c);
    }
    if (std::all_of(characters.begin(), characters.end(), [](const QString& c) { return TextUtil::isNumber(c); }))
        return true;
    return spell().check(candidate, state().language);
}

// MARK: language

std::optional<QString> Sanitizer::dominantLanguage(const QString& text)
{
    const QStringList& languages = userLanguages();
    const auto hypothesis = recognizer().dominantLanguage(text, languages);
    if (hypothesis && hypothesis->probability >= 0.5)
        return hypothesis->language;
    return languages.first();
}

QString Sanitizer::detectLanguage(const QString& text)
{
    const QString recent = TextUtil::suffix(text, 400);
    if (TextUtil::characterCount(recent) <= 11)
        return state().language;
    const std::optional<QString> code = dominantLanguage(recent);
    if (!code)
        return QStringLiteral("en");
    return SpellChecker::resolveLanguage(*code, spell().availableLanguages(), QStringLiteral("en"));
}

bool Sanitizer::suspectsTypo(const QString& before)
{
    state().language = detectLanguage(before);
    const QString word = trailingWord(before);
    const QStringList characters = TextUtil::characters(word);
    if (characters.size() <= 3)
        return false;
    if (!std::all_of(characters.begin(), characters.end(), [](const QString& c) { return TextUtil::isLetter(c); }))
        return false;
    if (isWord(word))
        return false;
    // While the dictionary's word index is still being built, nothing counts as a typo.
    const std::optional<QStringList> completions = spell().completionsIfReady(word, state().language, 1);
    return completions && completions->isEmpty();
}

// MARK: clean-up

std::optional<QString> Sanitizer::clean(const QString& raw, const QString& before, const QString& after,
                                        CompletionLength length)
{
    state().language = detectLanguage(before);

    QString line = raw;
    line.remove(QStringLiteral("\u27E6"));
    line.remove(QStringLiteral("\u27E7"));
    line.remove(QStringLiteral("```"));
    line = firstLine(line);

    const QString trimmed = trimmedLine(line);
    if (trimmed.isEmpty())
        return std::nullopt;

    static const QStringList chatter{
        QStringLiteral("sure"), QStringLiteral("here's"), QStringLiteral("here is"),
        QStringLiteral("i'm sorry"), QStringLiteral("i cannot"), QStringLiteral("i can't help"),
        QStringLiteral("as an ai"), QStringLiteral("continuation:"), QStringLiteral("text before cursor"),
    };
    const QString lowered = trimmed.toLower();
    for (const QString& opening : chatter) {
        if (lowered.startsWith(opening))
            return std::nullopt;
    }

    if (TextUtil::characterCount(line) >= 2) {
        const QString first = TextUtil::firstCharacter(trimmed);
        const QString last = TextUtil::lastCharacter(line);
        if ((first == u"\"" && last == u"\"") || (first == u"\u201C" && last == u"\u201D")) {
            // A lone quote mark (one blank and a quote) leaves nothing.
            line = TextUtil::dropLast(TextUtil::dropFirst(trimmed, 1), 1);
        }
    }

    line = removeEcho(line, before);
    line = fixLeadingSpace(line, before);
    if (line.isEmpty())
        return std::nullopt;

    const QString restOfLine = trimmedLine(firstLine(after));
    if (!restOfLine.isEmpty()) {
        const qsizetype at = line.indexOf(restOfLine);
        if (at >= 0)
            line.truncate(at);
    }

    line = limitLength(line, length, before);
    line.remove(trailingWhitespace());

    const QStringList characters = TextUtil::characters(line);
    const bool visible = std::any_of(characters.begin(), characters.end(), [](const QString& c) {
        return TextUtil::isLetterOrNumber(c) || TextUtil::isPunctuation(c) || TextUtil::isSymbol(c);
    });
    if (!visible)
        return std::nullopt;

    if (length != CompletionLength::currentWord && endsSentence(withoutTrailingSpace(before))) {
        QStringList pieces;
        QString piece;
        auto finishPiece = [&] {
            piece = TextUtil::trim(piece, [](const QString& c) { return TextUtil::isPunctuation(c); });
            if (!piece.isEmpty())
                pieces.append(piece);
            piece.clear();
        };
        for (const QString& c : characters) {
            if (TextUtil::isWhitespace(c))
                finishPiece();
            else
                piece += c;
        }
        finishPiece();
        if (pieces.size() < 2 || !isWord(pieces.first()))
            return std::nullopt;
    }
    return line;
}

QString Sanitizer::removeEcho(const QString& answer, const QString& before)
{
    const QString body = withoutLeadingBlanks(answer);
    const QString tail = trailingWord(before);
    const qsizetype tailCount = TextUtil::characterCount(tail);

    // The model rewrote the whole word instead of finishing it: "qui" + "quickly" → "ckly".
    if (tailCount >= 2 && !answer.startsWith(u' ') && body.toLower().startsWith(tail.toLower())) {
        const QString lead = leadingWord(body);
        if (isWord(lead) && !isWord(tail + lead))
            return TextUtil::dropFirst(body, tailCount);
    }

    // The answer repeats the end of the text, from the start of a word.
    const QStringList recent = TextUtil::characters(TextUtil::suffix(before, 80));
    const QList<qsizetype> bodyBounds = TextUtil::boundaries(body);
    const qsizetype bodyCount = bodyBounds.size() - 1;
    const qsizetype n = std::min(bodyCount, recent.size());
    if (n < 6)
        return answer;
    for (qsizetype k = n; k >= 6; --k) {
        const qsizetype start = recent.size() - k;
        if (!TextUtil::isLetter(recent[start]))
            continue;
        if (start > 0 && TextUtil::isLetter(recent[start - 1]))
            continue;
        bool same = true;
        for (qsizetype i = 0; i < k && same; ++i)
            same = QStringView(body).mid(bodyBounds[i], bodyBounds[i + 1] - bodyBounds[i]) == recent[start + i];
        if (same)
            return body.mid(bodyBounds[k]);
    }
    return answer;
}

QString Sanitizer::fixLeadingSpace(const QString& answer, const QString& before)
{
    if (before.isEmpty())
        return withoutLeadingBlanks(answer);
    if (answer.isEmpty())
        return answer;

    const QString last = TextUtil::lastCharacter(before);
    const QString first = TextUtil::firstCharacter(answer);
    const QString spaced = kBlank + answer;
    const bool firstIsWordStart = TextUtil::isLetterOrNumber(first);
    QString result = answer;

    if (last == kBlank || last == u"\t" || TextUtil::isNewline(last)) {
        result = withoutLeadingBlanks(answer);
    } else if (TextUtil::isLetterOrNumber(last) && firstIsWordStart) {
        // Is the answer the rest of the word before the caret, or a new word?
        const QString tail = trailingWord(before);
        const QString lead = leadingWord(answer);
        WordTest tailIsWord(tail), leadIsWord(lead), joinedIsWord((tail + lead).toLower());
        const bool firstIsUpper = TextUtil::isUppercase(first);
        if (!tailIsWord() && TextUtil::characterCount(tail) > 2 && !firstIsUpper && !joinedIsWord() && !leadIsWord())
            return {};
        if (firstIsUpper && TextUtil::isLowercase(last))
            result = spaced;
        else if (joinedIsWord())
            result = answer;
        else if (!tailIsWord())
            result = answer;
        else if (leadIsWord())
            result = spaced;
        else if (TextUtil::characterCount(lead) <= 2)
            result = spaced;
    } else if (firstIsWordStart && last == kRightSingleQuote
               && isWord(trailingWord(before) + leadingWord(answer))) {
        // An apostrophe inside a word being typed ("don’" + "t", "I’" + "m"), not a closing quote.
        result = answer;
    } else if (firstIsWordStart
               && (last == u"." || last == u"," || last == u"!" || last == u"?" || last == u";" || last == u":"
                   || last == u")" || last == u"\u201D" || last == kRightSingleQuote)) {
        // A decimal number being typed.
        if (last == u"." && TextUtil::isNumber(TextUtil::lastCharacter(TextUtil::dropLast(before, 1)))
            && TextUtil::isNumber(first))
            return answer;
        const QString tail = trailingWord(TextUtil::dropLast(before, 1));
        const QString lead = leadingWord(answer);
        result = spaced;
        if (TextUtil::isLowercase(first) && !tail.isEmpty() && isWord(tail + lead)) {
            // The answer would finish the word before the mark: "wor," + "ld".
            if (!isWord(lead) || TextUtil::characterCount(lead) <= 4)
                return {};
        }
    }
    return capitaliseAfterSentenceEnd(result, before);
}

QString Sanitizer::limitLength(const QString& answer, CompletionLength length, const QString& before)
{
    if (length == CompletionLength::currentWord) {
        if (TextUtil::isLetterOrNumber(TextUtil::lastCharacter(before))
            && TextUtil::isLetterOrNumber(TextUtil::firstCharacter(answer)))
            return leadingWord(answer);
        const QString rest = withoutLeadingBlanks(answer);
        return answer.left(answer.size() - rest.size()) + leadingWord(rest);
    }

    const int limit = length == CompletionLength::short_ ? 6 : length == CompletionLength::medium ? 12 : 24;
    QString result = answer;
    const QList<qsizetype> bounds = TextUtil::boundaries(answer);
    int words = 0;
    bool inWord = false;
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const bool space = TextUtil::isWhitespace(QStringView(answer).mid(bounds[i], bounds[i + 1] - bounds[i]).toString());
        if (space && inWord && ++words == limit) {
            result = answer.left(bounds[i]);
            break;
        }
        inWord = !space;
    }

    // short and medium end at the first sentence end; long keeps every sentence within its words.
    if (length == CompletionLength::short_ || length == CompletionLength::medium) {
        const QRegularExpressionMatch match = sentenceEnd().match(result);
        if (match.hasMatch() && match.capturedStart() > 0)
            result.truncate(match.capturedStart() + 1);
    }
    return result;
}

} // namespace moxly

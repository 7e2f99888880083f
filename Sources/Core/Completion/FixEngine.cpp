#include "Core/Completion/FixEngine.h"

#include "Core/Completion/CompletionEngine.h"
#include "Core/Completion/Sanitizer.h"
#include "Platform/SpellChecker.h"
#include "Platform/SystemModel.h"
#include "Support/TextUtil.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace moxly {

namespace {

bool isLineBreak(const QString& c) { return c.contains(u'\n') || c.contains(u'\r'); }

bool isSentenceMark(const QString& c) { return c == u"." || c == u"!" || c == u"?"; }

bool containsSentenceMark(const QString& s)
{
    return s.contains(u'.') || s.contains(u'!') || s.contains(u'?');
}

QString capitalized(const QString& word)
{
    const QString first = TextUtil::firstCharacter(word);
    return first.toUpper() + word.mid(first.size());
}

const QHash<QString, QString>& contractions()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("im"), QStringLiteral("I'm")},         {QStringLiteral("ive"), QStringLiteral("I've")},
        {QStringLiteral("dont"), QStringLiteral("don't")},     {QStringLiteral("cant"), QStringLiteral("can't")},
        {QStringLiteral("didnt"), QStringLiteral("didn't")},   {QStringLiteral("doesnt"), QStringLiteral("doesn't")},
        {QStringLiteral("isnt"), QStringLiteral("isn't")},     {QStringLiteral("wasnt"), QStringLiteral("wasn't")},
        {QStringLiteral("couldnt"), QStringLiteral("couldn't")}, {QStringLiteral("shouldnt"), QStringLiteral("shouldn't")},
        {QStringLiteral("wouldnt"), QStringLiteral("wouldn't")}, {QStringLiteral("thats"), QStringLiteral("that's")},
        {QStringLiteral("theres"), QStringLiteral("there's")}, {QStringLiteral("youre"), QStringLiteral("you're")},
        {QStringLiteral("theyre"), QStringLiteral("they're")}, {QStringLiteral("whats"), QStringLiteral("what's")},
        {QStringLiteral("hasnt"), QStringLiteral("hasn't")},   {QStringLiteral("havent"), QStringLiteral("haven't")},
        {QStringLiteral("arent"), QStringLiteral("aren't")},   {QStringLiteral("werent"), QStringLiteral("weren't")},
    };
    return table;
}

// Characters that may follow a word the spelling pass looks at.
bool isAllowedTrailing(const QString& c)
{
    static const QStringList allowed{
        QStringLiteral(" "), QStringLiteral("."), QStringLiteral(","), QStringLiteral(";"), QStringLiteral(":"),
        QStringLiteral("!"), QStringLiteral("?"), QStringLiteral(")"), QStringLiteral("\u201D"),
        QStringLiteral("\u2019"), QStringLiteral("\""),
    };
    return allowed.contains(c);
}

// The prefix shows the word is part of a handle, tag, path, address or number.
bool followsMarkup(const QString& prefix)
{
    static const QStringList marks{
        QStringLiteral("@"), QStringLiteral("#"), QStringLiteral("/"), QStringLiteral("."), QStringLiteral("_"),
        QStringLiteral("-"), QStringLiteral(":"), QStringLiteral("$"), QStringLiteral("%"),
    };
    const QString last = TextUtil::lastCharacter(prefix);
    if (marks.contains(last) || prefix.endsWith(QStringLiteral("://")))
        return true;
    const QString recent = TextUtil::suffix(prefix, 40);
    return recent.contains(QStringLiteral("://")) || recent.contains(QStringLiteral("www."));
}

struct Candidate {
    QString guess;
    int distance;
    int position;
    bool sameFirst;  // starts with the word's first character, letter case ignored
};

} // namespace

// MARK: process-wide values

SpellChecker& FixEngine::spell() { return Sanitizer::spell(); }

QSet<QString>& FixEngine::ignored()
{
    static QSet<QString> words;
    return words;
}

// MARK: spelling

std::optional<FixEngine::Split> FixEngine::split(const QString& before)
{
    const QStringList characters = TextUtil::characters(before);
    qsizetype end = characters.size();
    qsizetype trailingCount = 0;
    while (end > 0 && !Sanitizer::isWordCharacter(characters[end - 1])) {
        if (isLineBreak(characters[end - 1]) || ++trailingCount > 3)
            return std::nullopt;
        --end;
    }
    qsizetype start = end;
    while (start > 0 && Sanitizer::isWordCharacter(characters[start - 1]))
        --start;
    if (start == end)
        return std::nullopt;
    return Split{characters.mid(0, start).join(QString()), characters.mid(start, end - start).join(QString()),
                 characters.mid(end).join(QString())};
}

bool FixEngine::isSentenceStart(const QString& prefix)
{
    const QString trimmed =
        TextUtil::trim(prefix, [](const QString& c) { return TextUtil::isWhitespace(c) && !TextUtil::isNewline(c); });
    return trimmed.isEmpty() || isSentenceMark(TextUtil::lastCharacter(trimmed));
}

std::optional<Fix> FixEngine::spellingFix(const QString& before, bool midWordHasNoCompletions)
{
    const std::optional<Split> parts = split(before);
    if (!parts)
        return std::nullopt;
    const QString& word = parts->word;
    const QString& trailing = parts->trailing;
    const QString& prefix = parts->prefix;

    const QStringList trailingCharacters = TextUtil::characters(trailing);
    if (!std::all_of(trailingCharacters.begin(), trailingCharacters.end(), isAllowedTrailing))
        return std::nullopt;

    const QStringList letters = TextUtil::characters(word);
    const QString lower = word.toLower();
    const bool finished = !trailing.isEmpty();
    if (finished) {
        if (trailingCharacters.size() != 1 && trailingCharacters.first() != u".")
            return std::nullopt;
        if (letters.size() == 1) {
            // A dismissed "i" stays dismissed like any other word.
            if (word == u"i" && !ignored().contains(lower))
                return Fix{Fix::Kind::spelling, word, QStringLiteral("I"), trailing, true};
            return std::nullopt;
        }
    } else if (letters.size() < 6 || !midWordHasNoCompletions) {
        return std::nullopt;
    }

    // Exclusions: numbers, dismissed words, handles, tags, paths, addresses, inner capitals, names.
    if (std::any_of(letters.begin(), letters.end(), [](const QString& c) { return TextUtil::isNumber(c); }))
        return std::nullopt;
    if (ignored().contains(lower) || followsMarkup(prefix))
        return std::nullopt;
    if (std::any_of(letters.begin() + 1, letters.end(), [](const QString& c) { return TextUtil::isUppercase(c); }))
        return std::nullopt;
    const bool firstIsUpper = TextUtil::isUppercase(letters.first());
    const bool sentenceStart = isSentenceStart(prefix);
    if (firstIsUpper && !sentenceStart)
        return std::nullopt;

    const QString language = Sanitizer::detectLanguage(before);

    if (finished) {
        const auto contraction = contractions().constFind(lower);
        if (contraction != contractions().constEnd()) {
            QString replacement = *contraction;
            if (firstIsUpper || (sentenceStart && !replacement.startsWith(u'I')))
                replacement = capitalized(replacement);
            if (replacement != word)
                return Fix{Fix::Kind::spelling, word, replacement, trailing, true};
        }
    }

    const bool afterSentence = containsSentenceMark(prefix);
    if (spell().check(word, language)) {
        if (finished && sentenceStart && afterSentence && TextUtil::isLowercase(letters.first()) && letters.size() >= 2)
            return Fix{Fix::Kind::capitalization, word, capitalized(word), trailing, false};
        return std::nullopt;
    }

    const QStringList guesses = spell().guesses(word, language);
    const int allowed = letters.size() < 5 ? 1 : 2;
    const QString firstLower = TextUtil::firstCharacter(lower);
    std::vector<Candidate> candidates;
    for (int i = 0; i < std::min<int>(6, guesses.size()); ++i) {
        const QString& guess = guesses[i];
        const QString guessLower = guess.toLower();
        if (guess.contains(u' ') || guess.contains(u'-') || guessLower == lower)
            continue;
        const int distance = damerau(lower, guessLower);
        if (distance <= allowed)
            candidates.push_back({guess, distance, i, TextUtil::firstCharacter(guessLower) == firstLower});
    }
    if (candidates.empty())
        return std::nullopt;
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        if (a.sameFirst != b.sameFirst)
            return a.sameFirst;
        return a.position < b.position;
    });

    const Candidate& best = candidates.front();
    QString replacement = best.guess;
    if (firstIsUpper || (sentenceStart && afterSentence))
        replacement = capitalized(replacement);
    const bool rivalled = std::any_of(candidates.begin() + 1, candidates.end(), [&](const Candidate& other) {
        return other.distance == best.distance && other.guess != best.guess && other.sameFirst;
    });
    const bool confident = best.distance == 1 && finished && !rivalled;
    return Fix{Fix::Kind::spelling, word, replacement, trailing, confident};
}

int FixEngine::damerau(const QString& a, const QString& b)
{
    const QStringList s = TextUtil::characters(a);
    const QStringList t = TextUtil::characters(b);
    const qsizetype n = s.size(), m = t.size();
    if (n == 0)
        return int(m);
    if (m == 0)
        return int(n);
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (qsizetype i = 0; i <= n; ++i)
        d[i][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][j] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = s[i - 1] == t[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && s[i - 1] == t[j - 2] && s[i - 2] == t[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

// MARK: grammar

std::optional<FixEngine::FinishedSentence> FixEngine::finishedSentence(const QString& before)
{
    const QStringList characters = TextUtil::characters(before);
    qsizetype end = characters.size();
    while (end > 0 && characters[end - 1] == u" ") {
        if (characters.size() - end == 2)
            return std::nullopt;
        --end;
    }
    if (end == 0 || !isSentenceMark(characters[end - 1]))
        return std::nullopt;

    qsizetype start = end - 1;
    while (start > 0) {
        const QString& c = characters[start - 1];
        if (isLineBreak(c) || (isSentenceMark(c) && characters[start] == u" "))
            break;
        --start;
    }
    while (start < end && characters[start] == u" ")
        ++start;

    const QString sentence = characters.mid(start, end - start).join(QString());
    const qsizetype length = end - start;
    if (length < 12 || length > 320)
        return std::nullopt;
    if (sentence.split(u' ', Qt::SkipEmptyParts).size() <= 3)
        return std::nullopt;
    if (sentence.contains(QStringLiteral("://")) || sentence.contains(u'@'))
        return std::nullopt;
    return FinishedSentence{sentence, characters.mid(end).join(QString())};
}

QString FixEngine::proofInstructions()
{
    return QStringLiteral(
        "You are a careful proofreader. Fix spelling mistakes, grammar, word choice errors (their/there, its/it's, "
        "your/you're, then/than), subject\u2013verb agreement, missing apostrophes, punctuation and capitalization in "
        "the user's sentence. Keep the wording, meaning, tone, language and formatting; change as little as possible. "
        "Output only the corrected sentence. If it is already correct, output it unchanged.");
}

const QList<QPair<QString, QString>>& FixEngine::proofShots()
{
    static const QList<QPair<QString, QString>> shots{
        {QStringLiteral("i dont think we should of sent that email to the hole team."),
         QStringLiteral("I don't think we should have sent that email to the whole team.")},
        {QStringLiteral("Their going to launch the product next weak."),
         QStringLiteral("They're going to launch the product next week.")},
        {QStringLiteral("Can you send me the report by friday?"),
         QStringLiteral("Can you send me the report by Friday?")},
        {QStringLiteral("The meeting is at 3pm tomorrow, see you there."),
         QStringLiteral("The meeting is at 3pm tomorrow, see you there.")},
    };
    return shots;
}

std::optional<QString> FixEngine::proofread(const QString& sentence, const CancelToken& cancel)
{
    return proofread(sentence, cancel, CompletionEngine::shared().model());
}

std::optional<QString> FixEngine::proofread(const QString& sentence, const CancelToken& cancel, SystemModel& model)
{
    if (!model.availability().isAvailable())
        return std::nullopt;
    SystemModelTranscript transcript;
    transcript.entries.append(SystemModelTranscript::instructions(proofInstructions()));
    for (const auto& [prompt, response] : proofShots()) {
        transcript.entries.append(SystemModelTranscript::prompt(prompt));
        transcript.entries.append(SystemModelTranscript::response(response));
    }
    const SystemModel::Response response =
        model.session(transcript)->respond(sentence, SystemModel::Options{true, proofMaxTokens}, cancel);
    if (response.kind() != SystemModel::Response::Kind::content || cancel.isCancelled())
        return std::nullopt;
    return validated(response.text(), sentence);
}

std::optional<QString> FixEngine::validated(const QString& output, const QString& original)
{
    QString text = TextUtil::trim(output, [](const QString& c) { return TextUtil::isWhitespace(c); });
    if (const qsizetype lf = text.indexOf(u'\n'); lf >= 0)
        text.truncate(lf);
    if (TextUtil::characterCount(text) > 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    if (text.isEmpty() || text == original)
        return std::nullopt;

    static const QStringList chatter{
        QStringLiteral("here"), QStringLiteral("corrected"), QStringLiteral("sure"), QStringLiteral("the sentence"),
        QStringLiteral("no changes"), QStringLiteral("already correct"), QStringLiteral("i'm sorry"),
    };
    const QString lowered = text.toLower();
    if (std::any_of(chatter.begin(), chatter.end(), [&](const QString& c) { return lowered.startsWith(c); }))
        return std::nullopt;

    // The original's final mark is kept: restored when missing, put back when the model swapped it.
    const QString mark = TextUtil::lastCharacter(original);
    if (isSentenceMark(mark) && !text.endsWith(mark)) {
        if (isSentenceMark(TextUtil::lastCharacter(text)))
            text.chop(1);
        text += mark;
        if (text == original)
            return std::nullopt;
    }

    const QStringList ours = text.toLower().split(u' ', Qt::SkipEmptyParts);
    const QStringList theirs = original.toLower().split(u' ', Qt::SkipEmptyParts);
    if (std::abs(ours.size() - theirs.size()) > 2)
        return std::nullopt;
    const qsizetype longest = std::max(ours.size(), theirs.size());
    if (longest == 0 || double(wordDistance(ours, theirs)) / double(longest) > 0.4)
        return std::nullopt;
    return text;
}

int FixEngine::wordDistance(const QStringList& a, const QStringList& b)
{
    const auto bare = [](const QString& w) {
        return TextUtil::trim(w, [](const QString& c) { return TextUtil::isPunctuation(c); });
    };
    QStringList bareA, bareB;
    for (const QString& w : a)
        bareA.append(bare(w));
    for (const QString& w : b)
        bareB.append(bare(w));
    const qsizetype n = a.size(), m = b.size();
    std::vector<int> previous(m + 1), current(m + 1);
    for (qsizetype j = 0; j <= m; ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= m; ++j) {
            const bool same = a[i - 1] == b[j - 1] || bareA[i - 1] == bareB[j - 1];
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
        }
        std::swap(previous, current);
    }
    return previous[m];
}

} // namespace moxly

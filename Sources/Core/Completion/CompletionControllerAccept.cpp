#include "Core/Completion/CompletionController.h"

#include "Support/TextUtil.h"

#include <QStringView>

namespace moxly {

namespace {

bool holdsLetterOrNumber(QStringView word)
{
    for (char32_t c : word.toUcs4())
        if (TextUtil::isLetter(c) || TextUtil::isNumber(c))
            return true;
    return false;
}

bool isClosingPunctuation(QChar c) { return QStringView(u".,;:!?").contains(c); }

} // namespace

QString CompletionController::nextChunk(const QString& text, bool includePunctuation)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == u' ')
        ++start;
    qsizetype end = start;
    while (end < text.size()) {
        // Whitespace is never a surrogate, so stepping by UTF-16 units cannot split a character.
        if (TextUtil::isWhitespace(char32_t(text.at(end).unicode())))
            break;
        ++end;
    }
    const QStringView word = QStringView(text).mid(start, end - start);
    if (!includePunctuation && holdsLetterOrNumber(word)) {
        qsizetype kept = word.size();
        while (kept > 0 && isClosingPunctuation(word.at(kept - 1)))
            --kept;
        if (kept < word.size())
            return text.left(start + kept);
    }
    if (end < text.size() && text.at(end) == u' ')
        return text.left(end + 1);
    return text.left(end);
}

} // namespace moxly

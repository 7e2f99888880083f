// Accepting a suggestion by word or in full: what the accept keys insert, what is learned and
// counted, and what stays on screen until the snapshot that follows.
#include "Core/Completion/CompletionController.h"
#include "Core/Completion/Overlays.h"
#include "Core/Field/AXTextSource.h"
#include "Core/Field/LocalTextSource.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Memory.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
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

bool CompletionController::canAccept() const
{
    return suggestion_ && !displayed_.isEmpty() && env_.ghost->isVisible();
}

void CompletionController::acceptWord()
{
    if (canAccept())
        accept(nextChunk(displayed_, settings_.wordAcceptIncludesPunctuation()));
}

void CompletionController::acceptFull()
{
    if (canAccept())
        accept(displayed_);
}

void CompletionController::accept(const QString& chunk)
{
    if (chunk.isEmpty() || !lastCtx_)
        return;
    const TextContext ctx = *lastCtx_;
    const QString before = beforeNow();
    const QString rest = TextUtil::dropFirst(displayed_, TextUtil::characterCount(chunk));
    const auto local = activeLocal();
    if (local)
        local->insert(chunk, ctx);
    else
        ax_.insert(chunk, ctx);
    noteTyped(chunk);
    env_.stats->recordAccept(chunk);
    env_.memory->learnAccepted(ctx.appName, before, chunk);
    Log::d([&] { return QStringLiteral("accept ") + Log::quoted(chunk); });

    // The remainder moves on at once; the first snapshot that shows the chunk confirms it through
    // type-through reuse. suggestion_ stays as it was made.
    if (!trimmedOfBlanks(rest).isEmpty()) {
        displayed_ = rest;
        env_.ghost->consumeOptimistically(chunk, rest);
    } else {
        displayed_.clear();
        env_.ghost->hide();
    }
    scheduleRefresh(local ? 0 : acceptDelayMs);
}

} // namespace moxly

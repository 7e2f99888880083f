// The completion decision for each snapshot: whether completion may run, whether the text invites
// it, reuse of the suggestion on screen, the cache, and showing.
#include "Core/Completion/CompletionController.h"
#include "Core/Completion/Overlays.h"
#include "Core/Completion/Sanitizer.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Memory.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/SiteAddress.h"
#include "Core/Settings/Stats.h"
#include "Platform/Desktop.h"
#include "Platform/Events.h"
#include "Support/TextUtil.h"
#include <cmath>

namespace moxly {

namespace {

const QString closingCharacters = QStringLiteral(")]}\"'\u201D\u2019>");

QString whole(double v) { return QString::number(qint64(std::trunc(v))); }

} // namespace

QString CompletionController::cacheKey(const TextContext& ctx)
{
    return ctx.fieldKey + QLatin1Char('|') + TextUtil::suffix(ctx.textBefore, cacheKeyCharacters);
}

CompletionController::Suggestion CompletionController::makeSuggestion(const TextContext& ctx, const QString& text)
{
    return Suggestion{ctx.fieldKey, ctx.caretLocation, TextUtil::suffix(ctx.textBefore, baseTailCharacters), text,
                      false};
}

bool CompletionController::reaches(const Suggestion& suggestion, const TextContext& ctx)
{
    const qint64 offset = ctx.caretLocation - suggestion.baseLocation;
    return offset >= 0 && offset <= suggestion.text.size();
}

std::optional<QString> CompletionController::restAt(const Suggestion& suggestion, const TextContext& ctx)
{
    if (!reaches(suggestion, ctx))
        return std::nullopt;
    const qint64 offset = ctx.caretLocation - suggestion.baseLocation;
    const QString typed = suggestion.text.left(offset);
    QString rest = suggestion.text.mid(offset);
    if (!ctx.textBefore.endsWith(suggestion.baseTail + typed) || trimmedOfBlanks(rest).isEmpty())
        return std::nullopt;
    return rest;
}

void CompletionController::apply(const std::optional<TextContext>& snapshot, bool force, double snapshotMs)
{
    endTyping(snapshot);
    // Every snapshot of the field tells whether it still reads as before typing that never showed.
    const bool typedFromHere = snapshot && showsStateTypedAwayFrom(*snapshot);
    lastCtx_ = snapshot ? std::optional<TextContext>(withKnownDomain(*snapshot)) : std::nullopt;
    if (!snapshot) {
        Log::d([&] {
            return QStringLiteral("snap none ") + whole(snapshotMs) + QStringLiteral("ms sinceKey=") +
                QString::number(main_.now() - lastKeyAt_) + QStringLiteral("ms");
        });
        clear();
        hideFix();
        return;
    }
    const TextContext ctx = *lastCtx_;
    if (ctx.domain != frontDomain_)
        setFrontDomain(ctx.domain);
    logSnapshot(ctx, snapshotMs);

    if (!baseAllowed(ctx, force)) {
        Log::d("skip baseAllowed=false");
        clear();
        hideFix();
        return;
    }
    env_.memory->observe(ctx.fieldKey, ctx.textBefore, false);
    if (handleFix(ctx)) {
        Log::d("skip handleFix=true");
        clear();
        return;
    }
    if (const char* reason = noGhostReason(ctx, force, typedFromHere)) {
        Log::d([&] { return QStringLiteral("skip ") + QLatin1String(reason); });
        clear();
        return;
    }
    if (suggestion_ && suggestion_->fieldKey == ctx.fieldKey) {
        if (const auto rest = restAt(*suggestion_, ctx)) {
            present(*rest, ctx);
            return;
        }
    }
    const QString key = cacheKey(ctx);
    if (!suggestion_ && pendingKey_ == key)
        return;
    clear();
    if (const auto hit = cache_.constFind(key); hit != cache_.cend()) {
        const QString text = *hit;
        suggestion_ = makeSuggestion(ctx, text);
        present(text, ctx);
        return;
    }
    if (settings_.onlyOnDemand() && !force)
        return;
    pendingKey_ = key;
    const double debounce = settings_.debounceMs();
    scheduleGeneration(force || !(debounce > 0) ? 0 : int64_t(std::llround(debounce)), force);
}

bool CompletionController::baseAllowed(const TextContext& ctx, bool force) const
{
    if (env_.desktop->events().isSecureInputEnabled() || ctx.hasSelection)
        return false;
    return force || rulesAllow(ctx);
}

bool CompletionController::mayReadAhead(const TextContext& ctx) const
{
    return !env_.desktop->events().isSecureInputEnabled() && rulesAllow(ctx);
}

bool CompletionController::rulesAllow(const TextContext& ctx) const
{
    if (!settings_.completionsEnabled() || settings_.isPaused() || !settings_.isEnabled(ctx.bundleID))
        return false;
    if (ctx.bundleID && pausedApps_.contains(*ctx.bundleID))
        return false;
    const QSet<QString> disabledDomains = settings_.disabledDomains();
    if (ctx.domain && SiteAddress::listed(disabledDomains, *ctx.domain))
        return false;
    // A page whose address could not be read, in a field whose page was never read either, may
    // be any site, a disabled one too.
    if (ctx.domainUnknown && !ctx.domain && !disabledDomains.isEmpty())
        return false;
    return true;
}

TextContext CompletionController::withKnownDomain(TextContext ctx)
{
    if (ctx.domainUnknown) {
        if (const auto known = knownDomains_.constFind(ctx.fieldKey); known != knownDomains_.cend())
            ctx.domain = *known;
    } else if (ctx.domain) {
        if (knownDomains_.size() >= maxKnownDomains && !knownDomains_.contains(ctx.fieldKey))
            knownDomains_.clear();
        knownDomains_.insert(ctx.fieldKey, *ctx.domain);
    } else {
        knownDomains_.remove(ctx.fieldKey);
    }
    return ctx;
}

bool CompletionController::canComplete(const TextContext& ctx, bool force) const
{
    if (!baseAllowed(ctx, force))
        return false;
    // What follows the caret could not be read: a suggestion could be laid over text there.
    if (ctx.textAfterUnknown)
        return false;
    const QString& before = ctx.textBefore;
    if (!force) {
        if (dismissed_ && *dismissed_ == Dismissal{ctx.fieldKey, ctx.caretLocation})
            return false;
        if (!before.isEmpty() && (before.back() == QLatin1Char('\n') || before.back() == QLatin1Char('\r')))
            return false;
        const QString last = TextUtil::lastCharacter(before);
        if ((last == QLatin1String(".") || last == QLatin1String("!") || last == QLatin1String("?")) &&
            !before.endsWith(QLatin1String("...")))
            return false;
        const QString rest = trimmedOfBlanks(ctx.restOfLine());
        if (!rest.isEmpty() && !settings_.midLineCompletion()) {
            for (const QString& c : TextUtil::characters(rest)) {
                if (c.size() != 1 || !closingCharacters.contains(c))
                    return false;
            }
        }
        if (settings_.suppressOnTypo() && Sanitizer::suspectsTypo(before))
            return false;
    }
    int visible = 0;
    for (const QString& c : TextUtil::characters(before)) {
        if (!TextUtil::isWhitespace(c) && ++visible >= 2)
            return true;
    }
    return false;
}

const char* CompletionController::noGhostReason(const TextContext& ctx, bool force, bool typedFromHere) const
{
    if (!canComplete(ctx, force))
        return "canComplete=false";
    // Words typed from here may still arrive, or were lost: offering them again here would let
    // the next accept type them twice.
    if (typedFromHere && !force)
        return "typedFromHere";
    return nullptr;
}

void CompletionController::present(const QString& text, const TextContext& ctx)
{
    const bool first = suggestion_ && !suggestion_->shown;
    displayed_ = text;
    env_.ghost->show(text, ctx, first);
    if (first) {
        suggestion_->shown = true;
        env_.stats->recordShown();
    }
}

void CompletionController::remember(const QString& text, const TextContext& ctx)
{
    const QString key = cacheKey(ctx);
    if (!cache_.contains(key))
        cacheOrder_.append(key);
    cache_.insert(key, text);
    if (cacheOrder_.size() > maxCachedKeys)
        cache_.remove(cacheOrder_.takeFirst());
}

void CompletionController::logSnapshot(const TextContext& ctx, double snapshotMs) const
{
    Log::d([&] {
        QString line = QStringLiteral("snap ") + whole(snapshotMs) + QStringLiteral("ms sinceKey=") +
            QString::number(main_.now() - lastKeyAt_) + QStringLiteral("ms ") + ctx.appName +
            QStringLiteral(" loc=") + QString::number(ctx.caretLocation) + QStringLiteral(" caret=");
        if (ctx.caretRect)
            line += whole(ctx.caretRect->x()) + QLatin1Char(',') + whole(ctx.caretRect->y()) + QStringLiteral(" h") +
                whole(ctx.caretRect->height());
        else
            line += QStringLiteral("nil");
        line += QStringLiteral(" field=");
        if (ctx.fieldFrame)
            line += whole(ctx.fieldFrame->width()) + QLatin1Char('x') + whole(ctx.fieldFrame->height());
        else
            line += QStringLiteral("nil");
        line += QStringLiteral(" font=");
        if (ctx.font)
            line += ctx.font->family() + QLatin1Char(' ') + QString::number(ctx.font->pointSizeF());
        else
            line += QStringLiteral("nil");
        line += QStringLiteral(" single=") + Log::flag(ctx.isSingleLine) + QStringLiteral(" domain=") +
            ctx.domain.value_or(QStringLiteral("-")) + QStringLiteral(" tail=") +
            Log::quoted(TextUtil::suffix(ctx.textBefore, logTailCharacters));
        return line;
    });
}

} // namespace moxly

// Fixes: consulting the fix engine for every snapshot, the card, applying a fix in the field,
// dismissing the card, and proofreading finished sentences on the pool.
#include "Core/Completion/CompletionController.h"
#include "Core/Completion/FixEngine.h"
#include "Core/Completion/Overlays.h"
#include "Core/Completion/Sanitizer.h"
#include "Core/Field/AXTextSource.h"
#include "Core/Field/LocalTextSource.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Memory.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "Platform/SpellChecker.h"
#include "Support/TextUtil.h"

namespace moxly {

namespace {

QString kindName(Fix::Kind kind)
{
    switch (kind) {
    case Fix::Kind::spelling: return QStringLiteral("spelling");
    case Fix::Kind::capitalization: return QStringLiteral("capitalization");
    case Fix::Kind::grammar: return QStringLiteral("grammar");
    }
    return {};
}

QString quotedChange(const QString& from, const QString& to)
{
    return Log::quoted(from) + QStringLiteral(" \u2192 ") + Log::quoted(to);
}

bool stillEndsWith(const TextContext& ctx, const Fix& fix)
{
    return ctx.textBefore.endsWith(fix.original + fix.trailing);
}

} // namespace

QString CompletionController::fixKey(const QString& fieldKey, const Fix& fix)
{
    return fieldKey + QLatin1Char('|') + fix.original + QLatin1Char('|') + fix.replacement;
}

bool CompletionController::handleFix(const TextContext& ctx)
{
    const FixMode mode = settings_.fixMode();
    if (mode == FixMode::off && !settings_.grammarFix()) {
        hideFix();
        return false;
    }
    if (pendingFix_) {
        if (pendingFix_->fieldKey == ctx.fieldKey && pendingFix_->location == ctx.caretLocation &&
            stillEndsWith(ctx, pendingFix_->fix)) {
            if (!env_.fixCard->isVisible())
                env_.fixCard->show(pendingFix_->fix, ctx);
            return true;
        }
        hideFix();
    }
    if (fixTask_) {
        fixTask_->cancel();
        fixTask_.reset();
    }

    if (mode != FixMode::off) {
        const std::optional<Fix> fix =
            FixEngine::spellingFix(ctx.textBefore, Sanitizer::suspectsTypo(ctx.textBefore));
        if (fix && !dismissedFixes_.contains(fixKey(ctx.fieldKey, *fix))) {
            if (mode == FixMode::auto_ && fix->confident && fix->kind == Fix::Kind::spelling)
                applyFixAfterRead(*fix, ctx);
            else
                showFix(*fix, ctx, ctx.caretLocation);
            return true;
        }
    }

    if (settings_.grammarFix()) {
        if (const auto finished = FixEngine::finishedSentence(ctx.textBefore);
            finished && !proofed_.contains(finished->sentence)) {
            proofed_.append(finished->sentence);
            while (proofed_.size() > maxProofed)
                proofed_.removeFirst();
            proofreadLater(finished->sentence, finished->trailing, ctx);
        }
    }
    return false;
}

void CompletionController::proofreadLater(const QString& sentence, const QString& trailing, const TextContext& ctx)
{
    if (!env_.engine.proofread)
        return;
    const CancelToken task;
    fixTask_ = task;
    std::weak_ptr<CompletionController> weak = self_;
    Scheduler* main = &main_;
    // The pool job holds nothing of the controller; the answer finds it (or not) on the main thread.
    env_.pool([proofread = env_.engine.proofread, sentence, trailing, fieldKey = ctx.fieldKey,
               location = ctx.caretLocation, task, weak, main] {
        std::optional<QString> correction = proofread(sentence, task);
        main->post([=] {
            if (const auto c = weak.lock())
                c->proofreadAnswered(correction, sentence, trailing, fieldKey, location, task);
        });
    });
}

void CompletionController::proofreadAnswered(const std::optional<QString>& correction, const QString& sentence,
                                             const QString& trailing, const QString& fieldKey, qint64 location,
                                             const CancelToken& task)
{
    if (fixTask_ && *fixTask_ == task)
        fixTask_.reset();
    if (!correction || task.isCancelled() || !lastCtx_)
        return;
    // The last snapshot is older than keys on their way into the field: replacing text counted
    // from it would delete what they type.
    if (typingOnItsWay())
        return;
    // Any number of snapshots may have come meanwhile: the user must not have typed on.
    if (lastCtx_->fieldKey != fieldKey || lastCtx_->caretLocation != location ||
        !lastCtx_->textBefore.endsWith(sentence + trailing))
        return;
    const Fix fix{Fix::Kind::grammar, sentence, *correction, trailing, false};
    if (dismissedFixes_.contains(fixKey(fieldKey, fix)))
        return;
    Log::d([&] { return QStringLiteral("grammar fix: ") + quotedChange(sentence, *correction); });
    clear();
    showFix(fix, *lastCtx_, location);
}

void CompletionController::showFix(const Fix& fix, const TextContext& ctx, qint64 location)
{
    pendingFix_ = PendingFix{ctx.fieldKey, location, fix};
    Log::d([&] { return QStringLiteral("fix ") + kindName(fix.kind) + QStringLiteral(": ") +
                        quotedChange(fix.original, fix.replacement); });
    env_.fixCard->show(fix, ctx);
}

void CompletionController::applyFixAfterRead(const Fix& fix, const TextContext& ctx)
{
    hideFix();
    cancelFixRead();
    const CancelToken read;
    fixRead_ = read;
    std::weak_ptr<CompletionController> weak = self_;
    snapshotActive([weak, fix, ctx, read](FieldRead fresh) {
        const auto c = weak.lock();
        if (!c || read.isCancelled())
            return;
        c->fixRead_.reset();
        c->applyFix(fix, ctx, fresh.context);
    });
}

void CompletionController::cancelFixRead()
{
    if (fixRead_)
        fixRead_->cancel();
    fixRead_.reset();
}

void CompletionController::applyFix(Fix fix, TextContext ctx, std::optional<TextContext> fresh)
{
    hideFix();
    // The read of the field taken for the fix: delete exactly the characters the fix replaces.
    const auto local = activeLocal();
    // Keys on their way that the field does not show yet would land before the deletions.
    const bool applies = fresh && fresh->fieldKey == ctx.fieldKey && !fresh->hasSelection &&
        stillEndsWith(*fresh, fix) && (!typingOnItsWay() || typed_->shownBy(*fresh));
    if (applies) {
        clear();
        const int deleting = int(TextUtil::characterCount(fix.original) + TextUtil::characterCount(fix.trailing));
        const QString text = fix.replacement + fix.trailing;
        if (local)
            local->replace(deleting, text, *fresh);
        else
            ax_.replace(deleting, text, *fresh);
        noteReplaced(*fresh, fix.original.size() + fix.trailing.size(), text);
        dismissedFixes_.insert(fixKey(fresh->fieldKey, fix));
        Log::d([&] { return QStringLiteral("applied fix ") + quotedChange(fix.original, fix.replacement); });
        env_.stats->recordFix();
    }
    scheduleRefresh(applies && !local ? fixDelayMs : 0);
}

void CompletionController::dismissFix()
{
    if (pendingFix_) {
        const Fix& fix = pendingFix_->fix;
        if (lastCtx_)
            dismissedFixes_.insert(fixKey(lastCtx_->fieldKey, fix));
        if (fix.kind == Fix::Kind::spelling) {
            // The word is the user's: never offered again anywhere, and learned as a term.
            FixEngine::ignored().insert(fix.original.toLower());
            FixEngine::spell().ignoreWord(fix.original);
            env_.memory->learnCorrection(fix.original);
        }
    }
    hideFix();
}

} // namespace moxly

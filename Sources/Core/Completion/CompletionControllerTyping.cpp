// What the controller typed into the field and no snapshot has shown yet: where the caret is in
// the field meanwhile, and which snapshots are older than the field. Another application takes
// synthetic keys when it gets to them, often 100-300 ms late when it is busy and seconds late on a
// loaded machine, so a snapshot read before an accept, or even after it, may still show the text
// without the accepted piece, and a busy application may not answer the read at all.
#include "Core/Completion/CompletionController.h"
#include "Core/Settings/Log.h"
#include <algorithm>

namespace moxly {

namespace {

// Whether the snapshot has its caret at `caret` with `before` before it, as far as either text
// reaches (both are windows that end at the caret), and no selection.
bool showsState(const TextContext& ctx, qint64 caret, const QString& before)
{
    return !ctx.hasSelection && ctx.caretLocation == caret &&
        (ctx.textBefore.endsWith(before) || before.endsWith(ctx.textBefore));
}

} // namespace

bool CompletionController::Typed::shownBy(const TextContext& ctx) const
{
    return ctx.fieldKey == fieldKey && showsState(ctx, caret(), expectedBefore());
}

bool CompletionController::Typed::earlierStateIn(const TextContext& ctx) const
{
    if (ctx.fieldKey != fieldKey)
        return false;
    // Deleting, one unit at a time (a character of two units shows only whole)…
    for (qint64 gone = 0; gone <= deleted; ++gone) {
        if (showsState(ctx, location - gone, before.chopped(gone)))
            return true;
    }
    // …then typing.
    const QString kept = before.chopped(deleted);
    for (qint64 arrived = 1; arrived < text.size(); ++arrived) {
        if (showsState(ctx, location - deleted + arrived, kept + text.left(arrived)))
            return true;
    }
    return false;
}

bool CompletionController::Typed::startShownBy(const TextContext& ctx) const
{
    return ctx.fieldKey == fieldKey && showsState(ctx, location, before);
}

void CompletionController::noteTyped(const QString& text)
{
    if (!lastCtx_)
        return;
    if (!typed_ || typed_->fieldKey != lastCtx_->fieldKey)
        typed_ = Typed{lastCtx_->fieldKey, lastCtx_->textBefore, lastCtx_->caretLocation, 0, {}, 0, !activeLocal()};
    typed_->text += text;
    typed_->at = main_.now();
    ++typings_;
}

void CompletionController::noteReplaced(const TextContext& fresh, qint64 deleting, const QString& text)
{
    typed_ = Typed{fresh.fieldKey, fresh.textBefore, fresh.caretLocation,
                   std::min<qint64>(deleting, fresh.textBefore.size()), text, main_.now(), !activeLocal()};
    ++typings_;
}

qint64 CompletionController::caretNow() const
{
    if (typed_ && lastCtx_ && typed_->fieldKey == lastCtx_->fieldKey)
        return typed_->caret();
    return lastCtx_ ? lastCtx_->caretLocation : 0;
}

QString CompletionController::beforeNow() const
{
    if (typed_ && lastCtx_ && typed_->fieldKey == lastCtx_->fieldKey)
        return typed_->expectedBefore();
    return lastCtx_ ? lastCtx_->textBefore : QString();
}

bool CompletionController::typingOnItsWay() const { return typed_ && typed_->posted; }

bool CompletionController::isBehind(const FieldRead& read, uint64_t typingsAtStart) const
{
    if (!typed_)
        return false;
    const std::optional<TextContext>& ctx = read.context;
    // Past the typing window the keys are taken as lost (or the user deleted exactly what was
    // typed): the snapshot is the field.
    const bool onTheirWay = main_.now() - typed_->at < typedArrivalMs;
    bool behind;
    if (!ctx) {
        // A read that failed changes nothing while the field may still be taking the keys; a
        // field that went away or turned secure takes no more of them.
        behind = read.failed() && typed_->posted && onTheirWay;
    } else {
        if (ctx->fieldKey != typed_->fieldKey || typed_->shownBy(*ctx))
            return false;
        behind = typingsAtStart != typings_ || (onTheirWay && typed_->earlierStateIn(*ctx));
    }
    if (!behind)
        return false;
    Log::d([&] {
        const QString loc = ctx ? QString::number(ctx->caretLocation) : QStringLiteral("nil");
        return QStringLiteral("skip behindTyped loc=") + loc + QStringLiteral(" expected=") +
            QString::number(typed_->caret()) + QStringLiteral(" began=") +
            (typingsAtStart != typings_ ? QStringLiteral("before") : QStringLiteral("after"));
    });
    return true;
}

void CompletionController::endTyping(const std::optional<TextContext>& ctx)
{
    if (typed_ && typed_->posted && !(ctx && typed_->shownBy(*ctx)))
        typedAway_ = typed_;
    typed_.reset();
}

bool CompletionController::showsStateTypedAwayFrom(const TextContext& ctx)
{
    if (!typedAway_ || typedAway_->fieldKey != ctx.fieldKey)
        return false;
    // A key of the user's own since the typing (not one that accepted or typed through): the
    // field is what the user made of it.
    if (lastKeyAt_ <= typedAway_->at && typedAway_->startShownBy(ctx))
        return true;
    typedAway_.reset();
    return false;
}

} // namespace moxly

// What the controller typed into the field and no snapshot has shown yet: where the caret is in
// the field meanwhile, and which snapshots are older than the field. Another application takes
// synthetic keys when it gets to them, often 100-300 ms late when it is busy, so a snapshot read
// before an accept, or even after it, may still show the text without the accepted piece.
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

void CompletionController::noteTyped(const QString& text)
{
    if (!lastCtx_)
        return;
    if (!typed_ || typed_->fieldKey != lastCtx_->fieldKey)
        typed_ = Typed{lastCtx_->fieldKey, lastCtx_->textBefore, lastCtx_->caretLocation, 0, {}, 0};
    typed_->text += text;
    typed_->at = main_.now();
    ++typings_;
}

void CompletionController::noteReplaced(const TextContext& fresh, qint64 deleting, const QString& text)
{
    typed_ = Typed{fresh.fieldKey, fresh.textBefore, fresh.caretLocation,
                   std::min<qint64>(deleting, fresh.textBefore.size()), text, main_.now()};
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

bool CompletionController::isBehind(const std::optional<TextContext>& ctx, uint64_t typingsAtStart) const
{
    if (!typed_ || !ctx || ctx->fieldKey != typed_->fieldKey || typed_->shownBy(*ctx))
        return false;
    const bool beganBefore = typingsAtStart != typings_;
    // Past the bound the keys are taken as lost (or the user deleted exactly what was typed):
    // the snapshot is the field.
    const bool onTheirWay = main_.now() - typed_->at < typedArrivalMs && typed_->earlierStateIn(*ctx);
    if (!beganBefore && !onTheirWay)
        return false;
    Log::d([&] {
        return QStringLiteral("skip behindTyped loc=") + QString::number(ctx->caretLocation) +
            QStringLiteral(" expected=") + QString::number(typed_->caret()) + QStringLiteral(" began=") +
            (beganBefore ? QStringLiteral("before") : QStringLiteral("after"));
    });
    return true;
}

} // namespace moxly

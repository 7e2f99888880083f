// Generations: the debounced start, the task that gathers context and asks the engine on the pool,
// staleness by token and cancellation, cleaning, the cache, and the fresh snapshot after an answer.
#include "Core/Completion/CompletionController.h"
#include "Core/Completion/Sanitizer.h"
#include "Core/Field/ContextGatherer.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Memory.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "Support/TextUtil.h"

namespace moxly {

// What one generation captured when it started.
struct CompletionController::Job {
    TextContext ctx;
    bool force = false;
    int64_t token = 0;
    CancelToken task;
    int64_t start = 0;
    CompletionLength length = CompletionLength::short_;
    std::optional<QString> clipboard;
    bool hasRestOfLine = false;
    int64_t contextMs = 0;
    std::optional<QString> windowText;
};

void CompletionController::scheduleGeneration(int64_t delayMs, bool force)
{
    debounceWork_.cancel();
    std::weak_ptr<CompletionController> weak = self_;
    debounceWork_ = main_.postAfter(delayMs, [weak, force] {
        if (const auto c = weak.lock())
            c->generateNow(force);
    });
}

void CompletionController::generateNow(bool force)
{
    if (!lastCtx_ || !canComplete(*lastCtx_, force)) {
        pendingKey_.reset();
        return;
    }
    auto job = std::make_shared<Job>();
    job->ctx = *lastCtx_;
    job->force = force;
    pendingKey_ = cacheKey(job->ctx);
    job->length = settings_.length();
    job->hasRestOfLine = !trimmedOfBlanks(job->ctx.restOfLine()).isEmpty();
    job->clipboard = env_.context->clipboardText();
    if (generation_)
        generation_->cancel();
    job->token = ++generationToken_;
    generation_ = job->task;
    job->start = main_.now();

    std::weak_ptr<CompletionController> weak = self_;
    env_.context->windowTextAsync(job->ctx, [weak, job](std::optional<QString> text) {
        const auto c = weak.lock();
        if (!c || c->generationToken_ != job->token || job->task.isCancelled())
            return;
        c->askEngine(job, std::move(text));
    });
}

void CompletionController::askEngine(const std::shared_ptr<Job>& job, std::optional<QString> windowText)
{
    const TextContext& ctx = job->ctx;
    CompletionRequest request;
    request.appName = ctx.appName;
    request.bundleID = ctx.bundleID;
    request.windowTitle = ctx.windowTitle;
    request.domain = ctx.domain;
    request.textBefore = ctx.textBefore;
    if (job->hasRestOfLine)
        request.textAfter = ctx.restOfLine();
    request.windowText = windowText;
    request.clipboard = job->clipboard;
    request.memory = env_.memory->hints(ctx.appName, ctx.textBefore);
    request.length = job->length;
    job->windowText = std::move(windowText);
    job->contextMs = main_.now() - job->start;

    // The pool job holds nothing of the controller; its answer is posted back and finds the
    // controller (or not) on the main thread.
    std::weak_ptr<CompletionController> weak = self_;
    Scheduler* main = &main_;
    env_.pool([complete = env_.engine.complete, request, job, weak, main] {
        std::optional<QString> raw = complete(request, job->task);
        main->post([weak, job, raw = std::move(raw)] {
            if (const auto c = weak.lock())
                c->answered(job, raw);
        });
    });
}

void CompletionController::answered(const std::shared_ptr<Job>& job, std::optional<QString> raw)
{
    const bool tokenMatch = generationToken_ == job->token;
    const bool cancelled = job->task.isCancelled();
    if (!tokenMatch || cancelled) {
        Log::d([&] {
            return QStringLiteral("gen cancelled tokenMatch=") + Log::flag(tokenMatch) +
                QStringLiteral(" taskCancelled=") + Log::flag(cancelled);
        });
        return;
    }
    pendingKey_.reset();
    if (!raw) {
        Log::d([&] {
            return QStringLiteral("gen raw=nil ctx=") + QString::number(job->contextMs) + QStringLiteral("ms engine=") +
                env_.engine.engineName();
        });
        return;
    }
    const int64_t totalMs = main_.now() - job->start;
    const int64_t modelMs = totalMs - job->contextMs;
    env_.stats->recordLatency(double(modelMs));
    const TextContext& ctx = job->ctx;
    const std::optional<QString> clean = Sanitizer::clean(*raw, ctx.textBefore, ctx.textAfter, job->length);
    Log::d([&] {
        return QStringLiteral("gen ctx=") + QString::number(job->contextMs) + QStringLiteral("ms model=") +
            QString::number(modelMs) + QStringLiteral("ms sinceKey=") + QString::number(main_.now() - lastKeyAt_) +
            QStringLiteral("ms raw=") + Log::quoted(*raw) + QStringLiteral(" clean=") +
            (clean ? Log::quoted(*clean) : QStringLiteral("nil")) + QStringLiteral(" ctxChars=") +
            QString::number(job->windowText ? TextUtil::characterCount(*job->windowText) : 0);
    });
    if (!clean)
        return;
    remember(*clean, ctx);
    suggestion_ = makeSuggestion(ctx, *clean);

    std::weak_ptr<CompletionController> weak = self_;
    const int64_t token = job->token;
    const uint64_t typings = typings_;
    const bool force = job->force;
    snapshotActive([weak, token, typings, force](FieldRead fresh) {
        if (const auto c = weak.lock())
            c->refreshKeepingSuggestion(fresh, token, typings, force);
    });
}

void CompletionController::refreshKeepingSuggestion(const FieldRead& read, int64_t token, uint64_t typings,
                                                    bool force)
{
    // A clear() or a newer generation since the answer makes the fresh snapshot stale too.
    if (token != generationToken_)
        return;
    const std::optional<TextContext>& fresh = read.context;
    if (!fresh || !suggestion_ || fresh->fieldKey != suggestion_->fieldKey)
        return;
    // Older than what was typed into the field: the refresh that follows shows the suggestion.
    if (isBehind(read, typings)) {
        scheduleRefresh(behindRetryMs);
        return;
    }
    endTyping(fresh);
    const bool typedFromHere = showsStateTypedAwayFrom(*fresh);
    lastCtx_ = withKnownDomain(*fresh);
    if (!reaches(*suggestion_, *fresh)) {
        suggestion_.reset();
        return;
    }
    // The field as it reads now decides, as for every snapshot: the answer stays in the cache.
    if (const char* reason = noGhostReason(*lastCtx_, force, typedFromHere)) {
        Log::d([&] { return QStringLiteral("skip ") + QLatin1String(reason); });
        clear();
        return;
    }
    if (const auto rest = restAt(*suggestion_, *fresh)) {
        Log::d([&] {
            return QStringLiteral("show sinceKey=") + QString::number(main_.now() - lastKeyAt_) +
                QStringLiteral("ms inline=") + Log::flag(fresh->caretRect.has_value());
        });
        present(*rest, *fresh);
        return;
    }
    suggestion_.reset();
    scheduleRefresh(0);
}

} // namespace moxly

#include "Core/Field/ContextGatherer.h"
#include "Core/Field/ScreenContext.h"
#include "Core/Field/TextBlock.h"
#include "Core/Settings/Settings.h"
#include "Platform/Desktop.h"
#include "Support/Scheduler.h"
#include "Support/SerialQueue.h"
#include "Support/TextUtil.h"

namespace moxly {

namespace {

std::optional<QString> nonEmpty(const QString& s)
{
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

// Hands a waiting caller exactly one of the answers that race for it; later ones are dropped.
class ResumeOnce {
public:
    using Continuation = std::function<void(std::optional<QString>)>;
    explicit ResumeOnce(Continuation cont) : cont_(std::move(cont)) {}

    // The timer whose answer loses once another answer came first.
    void setTimer(TaskHandle timer)
    {
        std::lock_guard guard(lock_);
        timer_ = std::move(timer);
    }

    void resume(std::optional<QString> text)
    {
        Continuation cont;
        TaskHandle timer;
        {
            std::lock_guard guard(lock_);
            cont = std::exchange(cont_, nullptr);
            timer = timer_;
        }
        if (!cont)
            return;
        timer.cancel();
        cont(std::move(text));
    }

private:
    std::mutex lock_;
    Continuation cont_;
    TaskHandle timer_;
};

} // namespace

ContextGatherer::ContextGatherer(Environment environment)
    : desktop_(*environment.desktop), settings_(*environment.settings), main_(*environment.main),
      screen_(*environment.screen), walks_(std::move(environment.walks))
{
    if (!walks_) {
        // Destroying the gatherer destroys the queue, which finishes the walks already queued.
        auto queue = std::make_shared<SerialQueue>(QStringLiteral("moxly.context"));
        walks_ = [queue](std::function<void()> fn) { queue->async(std::move(fn)); };
    }
}

ContextGatherer::~ContextGatherer() = default;

ContextGatherer& ContextGatherer::shared()
{
    // Never destroyed: walks may still be running when the program ends.
    static ContextGatherer* instance = new ContextGatherer(
        {&Desktop::shared(), &Settings::shared(), &QtScheduler::shared(), &ScreenContext::shared(), {}});
    return *instance;
}

QString ContextGatherer::cacheKey(const TextContext& context)
{
    return QString::number(context.pid) + QLatin1Char('|') + context.windowTitle.value_or(QString()) + QLatin1Char('|')
        + context.fieldKey;
}

void ContextGatherer::clearCache()
{
    std::lock_guard guard(cache_->lock);
    cache_->entries.clear();
}

std::optional<ContextGatherer::Entry> ContextGatherer::lookup(const QString& key, bool* fresh)
{
    std::optional<Entry> entry;
    {
        std::lock_guard guard(cache_->lock);
        if (auto it = cache_->entries.constFind(key); it != cache_->entries.constEnd())
            entry = *it;
    }
    *fresh = entry && main_.now() - entry->at < freshMs;
    return entry;
}

void ContextGatherer::walk(const TextContext& context, const QString& key, std::function<void(const QString&)> then)
{
    walks_([accessibility = &desktop_.accessibility(), clock = &main_, weak = std::weak_ptr<Cache>(cache_), key,
            pid = context.pid, focused = *context.element, then = std::move(then)] {
        const QString text = collect(*accessibility, *clock, pid, focused);
        if (std::shared_ptr<Cache> cache = weak.lock()) {
            std::lock_guard guard(cache->lock);
            cache->entries.insert(key, Entry{text, clock->now()});
        }
        if (then)
            then(text);
    });
}

std::optional<QString> ContextGatherer::windowText(const TextContext& context)
{
    if (!settings_.useWindowContext() || !context.element)
        return std::nullopt;
    const QString key = cacheKey(context);
    bool fresh = false;
    const std::optional<Entry> entry = lookup(key, &fresh);
    if (!fresh)
        walk(context, key, nullptr);
    return entry ? nonEmpty(entry->text) : std::nullopt;
}

void ContextGatherer::windowTextAsync(const TextContext& context, Answer done)
{
    auto finish = [main = &main_, screen = &screen_, context, done = std::move(done)](std::optional<QString> ax) mutable {
        answer(*main, *screen, context, std::move(ax), std::move(done));
    };
    if (!settings_.useWindowContext() || !context.element) {
        finish(std::nullopt);
        return;
    }
    const QString key = cacheKey(context);
    bool fresh = false;
    const std::optional<Entry> entry = lookup(key, &fresh);
    const std::optional<QString> old = entry ? nonEmpty(entry->text) : std::nullopt;
    if (fresh) {
        finish(old);
        return;
    }
    auto once = std::make_shared<ResumeOnce>(std::move(finish));
    once->setTimer(main_.postAfter(waitMs, [once, old] { once->resume(old); }));
    walk(context, key, [once](const QString& text) { once->resume(nonEmpty(text)); });
}

void ContextGatherer::answer(Scheduler& main, ScreenContext& screen, const TextContext& context,
                             std::optional<QString> ax, Answer done)
{
    main.post([screen = &screen, context, ax = std::move(ax), done = std::move(done)] {
        if (ax && TextUtil::characterCount(*ax) >= joinBelow) {
            done(ax);
            return;
        }
        const std::optional<QString> seen = screen->text(context);
        if (seen && ax)
            done(*seen + QLatin1Char('\n') + *ax);
        else
            done(seen ? seen : ax);
    });
}

std::optional<QString> ContextGatherer::clipboardText()
{
    if (!settings_.useClipboard())
        return std::nullopt;
    Pasteboard& pasteboard = desktop_.pasteboard();
    const int64_t count = pasteboard.changeCount();
    // Nothing copied before the first request is ever offered.
    if (!lastChangeCount_)
        lastChangeCount_ = count;
    if (count != *lastChangeCount_) {
        lastChangeCount_ = count;
        const QStringList types = pasteboard.types();
        if (types.contains(Pasteboard::ConcealedType) || types.contains(Pasteboard::TransientType))
            lastClipboard_.reset();
        else
            lastClipboard_ = pasteboard.string();
        clipboardCopiedAt_ = main_.now();
    }
    if (!lastClipboard_ || !clipboardCopiedAt_)
        return std::nullopt;
    const QString text = TextBlock::trimmed(*lastClipboard_);
    if (TextUtil::characterCount(text) > 1 && main_.now() - *clipboardCopiedAt_ < clipboardMaxAgeMs)
        return TextUtil::prefix(text, maxClipboardLength);
    return std::nullopt;
}

} // namespace moxly

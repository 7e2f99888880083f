#include "Core/Field/ScreenContext.h"
#include "Core/Field/ScreenGeometry.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Settings.h"
#include "Platform/Desktop.h"
#include "Support/Scheduler.h"
#include "Support/TextUtil.h"
#include "Support/ThreadPool.h"
#include <QHash>
#include <QSet>
#include <algorithm>
#include <mutex>

namespace moxly {

namespace {

constexpr double kMaxCaptureWidth = 2000;   // pixels
constexpr double kMinWindowWidth = 200;     // windows must be wider than this…
constexpr double kMinWindowHeight = 120;    // …and taller than this
constexpr double kMinConfidence = 0.3;
constexpr qsizetype kMinCharacters = 2;
constexpr double kCoveringShare = 0.3;      // a block this much inside the field is the field's own
constexpr double kSideSlack = 24;
constexpr double kTopSlack = 8;
constexpr qsizetype kMaxBlocks = 40;
constexpr qsizetype kBudget = 1400;

// Half-open, like screen rectangles: the left and top edges belong to the rectangle, the right and
// bottom edges do not.
bool contains(const QRectF& r, const QPointF& p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// The process's ordinary window under the field's centre, else its largest.
std::optional<WindowInfo> chooseWindow(const QList<WindowInfo>& windows, int32_t pid, const std::optional<QRectF>& field)
{
    QList<WindowInfo> candidates;
    for (const WindowInfo& w : windows) {
        if (w.ownerPid == pid && w.layer == 0 && w.frame.width() > kMinWindowWidth && w.frame.height() > kMinWindowHeight)
            candidates.append(w);
    }
    if (candidates.isEmpty())
        return std::nullopt;
    if (field) {
        for (const WindowInfo& w : candidates) {
            if (contains(w.frame, field->center()))
                return w;
        }
    }
    const WindowInfo* largest = &candidates.first();
    for (const WindowInfo& w : candidates) {
        if (w.frame.width() * w.frame.height() > largest->frame.width() * largest->frame.height())
            largest = &w;
    }
    return *largest;
}

// The usable lines, placed in the window's frame, in the recognizer's order.
QList<TextBlock> blocksOf(const QList<TextObservation>& observations, const QRectF& window)
{
    QList<TextBlock> blocks;
    for (const TextObservation& o : observations) {
        if (!o.topCandidate || o.confidence < kMinConfidence)
            continue;
        const QString text = TextBlock::trimmed(*o.topCandidate);
        const QStringList characters = TextUtil::characters(text);
        if (characters.size() < kMinCharacters
            || std::none_of(characters.begin(), characters.end(), [](const QString& c) { return TextUtil::isLetterOrNumber(c); }))
            continue;
        const QRectF& box = o.boundingBox;
        blocks.append({text, QRectF(window.left() + box.left() * window.width(),
                                    window.top() + (1 - box.bottom()) * window.height(), box.width() * window.width(),
                                    box.height() * window.height())});
    }
    return blocks;
}

QList<TextBlock> last(const QList<TextBlock>& blocks, qsizetype n)
{
    return blocks.size() > n ? blocks.mid(blocks.size() - n) : blocks;
}

// The lines nearest above the field, read top-down; without a field or such lines, the last lines.
QString chooseText(const QList<TextBlock>& blocks, const std::optional<QRectF>& field)
{
    if (!field)
        return TextBlock::take(TextBlock::texts(last(blocks, kMaxBlocks)), kBudget).join(QLatin1Char('\n'));
    QList<TextBlock> kept;
    for (const TextBlock& b : blocks) {
        if (b.frame->intersected(*field).height() < kCoveringShare * b.frame->height())
            kept.append(b);
    }
    const QList<qsizetype> above = TextBlock::above(kept, *field, kSideSlack, kTopSlack);
    if (above.isEmpty())
        return TextBlock::take(TextBlock::texts(last(kept, kMaxBlocks)), kBudget).join(QLatin1Char('\n'));
    QStringList nearestFirst;
    for (qsizetype i : above)
        nearestFirst.append(kept[i].text);
    QStringList taken = TextBlock::take(nearestFirst, kBudget);
    std::reverse(taken.begin(), taken.end());
    return taken.join(QLatin1Char('\n'));
}

} // namespace

struct ScreenContext::State {
    struct Entry {
        QString text;
        int64_t at = 0;
    };
    struct Listing {
        QList<WindowInfo> value;
        int64_t at = 0;
    };

    State(Desktop& d, Settings& s, Scheduler& c) : desktop(d), settings(s), clock(c) {}

    Desktop& desktop;
    Settings& settings;
    Scheduler& clock;

    // Guards cache, inFlight and content; never held across a capture.
    std::mutex lock;
    QHash<QString, Entry> cache;
    QSet<QString> inFlight;
    std::optional<Listing> content;

    bool mayCapture() { return settings.useScreenshotContext() && desktop.windows().hasCaptureAccess(); }

    // The on-screen windows, reused for 3 s; a failed listing keeps the previous one.
    std::optional<QList<WindowInfo>> shareable()
    {
        {
            std::lock_guard guard(lock);
            if (content && clock.now() - content->at < listingReuseMs)
                return content->value;
        }
        std::optional<QList<WindowInfo>> windows = desktop.windows().onScreenWindows();
        if (!windows)
            return std::nullopt;
        std::lock_guard guard(lock);
        content = Listing{*windows, clock.now()};
        return windows;
    }

    // One screenshot of the process's window and its recognised text: the joined lines, the empty
    // string when nothing usable was read, nothing when no screenshot or recognition succeeded.
    std::optional<QString> capture(int32_t pid, const std::optional<QRectF>& field)
    {
        const std::optional<QList<WindowInfo>> windows = shareable();
        if (!windows)
            return std::nullopt;
        const std::optional<WindowInfo> window = chooseWindow(*windows, pid, field);
        if (!window)
            return std::nullopt;
        const QRectF frame = window->frame;
        const double scale = std::min(kMaxCaptureWidth / frame.width(), 1.0);
        const QSize pixels(std::max(1, int(frame.width() * scale)), std::max(1, int(frame.height() * scale)));
        const std::optional<QImage> image = desktop.windows().captureWindow(window->windowID, pixels);
        if (!image || image->isNull())
            return std::nullopt;
        RecognitionOptions options;
        options.accurate = true;
        options.languageCorrection = true;
        options.automaticLanguageDetection = true;
        const std::optional<QList<TextObservation>> observations = desktop.textRecognizer().recognize(*image, options);
        if (!observations)
            return std::nullopt;
        const QList<TextBlock> blocks = blocksOf(*observations, frame);
        if (blocks.isEmpty())
            return QString();
        return chooseText(blocks, field);
    }

    void store(const QString& key, const std::optional<QString>& text)
    {
        std::lock_guard guard(lock);
        inFlight.remove(key);
        if (!text)
            return;
        cache.insert(key, Entry{*text, clock.now()});
        if (cache.size() > maxEntries) {
            auto oldest = cache.begin();
            for (auto it = cache.begin(); it != cache.end(); ++it) {
                if (it->at < oldest->at)
                    oldest = it;
            }
            cache.erase(oldest);
        }
    }
};

ScreenContext::ScreenContext(Environment environment)
    : state_(std::make_shared<State>(*environment.desktop, *environment.settings, *environment.clock))
{
    executor_ = environment.captures ? std::move(environment.captures)
                                     : Executor([](std::function<void()> fn) { ThreadPool::shared().async(std::move(fn)); });
}

ScreenContext::~ScreenContext() = default;

ScreenContext& ScreenContext::shared()
{
    // Never destroyed: captures may still be running when the program ends.
    static ScreenContext* instance = new ScreenContext({&Desktop::shared(), &Settings::shared(), &QtScheduler::shared(), {}});
    return *instance;
}

QString ScreenContext::key(const TextContext& context)
{
    return QString::number(context.pid) + QLatin1Char('|') + context.windowTitle.value_or(QString());
}

std::optional<QString> ScreenContext::text(const TextContext& context)
{
    State& s = *state_;
    if (!s.mayCapture())
        return std::nullopt;
    const QString k = key(context);
    std::optional<State::Entry> entry;
    {
        std::lock_guard guard(s.lock);
        if (auto it = s.cache.constFind(k); it != s.cache.constEnd())
            entry = *it;
    }
    const int64_t age = entry ? s.clock.now() - entry->at : 0;
    if (!entry || age > minIntervalMs)
        refresh(context);
    if (entry && !entry->text.isEmpty() && age < maxServedAgeMs)
        return entry->text;
    return std::nullopt;
}

void ScreenContext::refresh(const TextContext& context)
{
    State& s = *state_;
    if (!s.mayCapture() || s.desktop.events().isSecureInputEnabled())
        return;
    const QString k = key(context);
    {
        std::lock_guard guard(s.lock);
        if (s.inFlight.contains(k))
            return;
        s.inFlight.insert(k);
    }
    // The field in top-left coordinates; without a screen there is none.
    std::optional<QRectF> field;
    if (context.fieldFrame)
        field = ScreenGeometry::toCocoa(*context.fieldFrame, s.desktop.screens());
    const int32_t pid = context.pid;
    executor_([weak = std::weak_ptr<State>(state_), k, pid, field] {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        const std::optional<QString> text = state->capture(pid, field);
        state->store(k, text);
        Log::d([&] {
            const qsizetype n = text ? TextUtil::characterCount(*text) : -1;
            return QStringLiteral("ocr %1 chars for pid %2").arg(n).arg(pid);
        });
    });
}

} // namespace moxly

#pragma once
// Prompt context from around the focused field: the text of its window, read by walking the
// window's Accessibility tree and preferring the blocks right above the field, and the text of the
// user's latest copy.
//
// Window text is cached per process, window title and field, and served fresh for 5 s. The
// completion controller starts a walk in the background when the focus moves (windowText), waits
// briefly for window text when it builds a prompt (windowTextAsync), reads the clipboard then
// (clipboardText), and empties the cache on every focus change (clearCache).
//
// Walks run one at a time on their own queue and never on the main thread. The desktop, the
// settings, the main scheduler and the screen context must outlive the gatherer.
#include "Core/Field/TextContext.h"
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace moxly {

class Accessibility;
class Desktop;
class Scheduler;
class ScreenContext;
class Settings;

class ContextGatherer {
public:
    using Executor = std::function<void(std::function<void()>)>;
    using Answer = std::function<void(std::optional<QString> text)>;

    struct Environment {
        Desktop* desktop = nullptr;      // Accessibility and the pasteboard (required)
        Settings* settings = nullptr;    // useWindowContext, useClipboard (required)
        Scheduler* main = nullptr;       // the clock, the wait for a walk, every answer of windowTextAsync (required)
        ScreenContext* screen = nullptr; // recognised text joined to short window text (required)
        Executor walks;                  // runs walks in order, one at a time; default: the queue "moxly.context"
    };

    // Limits of one window walk.
    static constexpr double walkMessagingTimeout = 0.05; // seconds, per Accessibility call
    static constexpr int64_t walkDeadlineMs = 300;
    static constexpr int maxVisited = 2500;
    static constexpr int maxBlocks = 400;
    static constexpr int maxOpenedDepth = 40;    // deeper elements are read but not opened
    static constexpr int maxChildren = 300;      // taken from one element
    static constexpr int minTextLength = 2;      // characters, after trimming
    static constexpr int maxBlockLength = 600;   // characters kept of one element's text
    static constexpr int budget = 1400;          // characters of the result
    static constexpr double sideSlack = 24;      // points beside the field still counted as above it
    static constexpr double topSlack = 6;        // points below the field's top still counted as above it

    static constexpr int64_t freshMs = 5000;     // a cached window text is served without a walk this long
    static constexpr int64_t waitMs = 90;        // windowTextAsync waits this long for its walk
    static constexpr int joinBelow = 300;        // window text shorter than this gets the screen text in front
    static constexpr int64_t clipboardMaxAgeMs = 600000;
    static constexpr int maxClipboardLength = 800;

    explicit ContextGatherer(Environment environment);
    ~ContextGatherer();
    ContextGatherer(const ContextGatherer&) = delete;
    ContextGatherer& operator=(const ContextGatherer&) = delete;

    // The instance over the running desktop, created on first use (on the main thread).
    static ContextGatherer& shared();

    // The cached window text of the snapshot's window and field, at once. When the entry is missing
    // or older than 5 s it starts a walk and answers the older text meanwhile. Nothing while
    // "useWindowContext" is off or for a snapshot without an element. Any thread.
    std::optional<QString> windowText(const TextContext& context);

    // The window text for a prompt. Answers `done` exactly once, always on the main scheduler and
    // never inside this call: with the walk's text when the walk ends within 90 ms, otherwise with
    // the text cached before (the walk still finishes and stores its text). Text shorter than 300
    // characters gets the screen text (ScreenContext::text) in front of it, on a line of its own.
    void windowTextAsync(const TextContext& context, Answer done);

    // The text of the latest copy, trimmed and cut to 800 characters, for 600 s after the gatherer
    // first saw it. Copies made before the first call, concealed or transient copies (which also
    // hide the copy before them) and copies of one character give nothing. Nothing while
    // "useClipboard" is off. Main thread only.
    std::optional<QString> clipboardText();

    // Empties the window-text cache (the controller does so on every focus change).
    void clearCache();

    // "<pid>|<window title>|<field key>".
    static QString cacheKey(const TextContext& context);

    // The window walk: the text of the focused element's window, nearest above the field first,
    // read top-down, joined with line feeds; the empty string when there is none. Blocks for up to
    // 0.3 s of `clock` time.
    static QString collect(Accessibility& accessibility, Scheduler& clock, int32_t pid, const AXElement& focused);

private:
    struct Entry {
        QString text;
        int64_t at = 0;
    };
    // The cache lives apart from the gatherer so that a walk finishing after the gatherer is gone
    // stores nowhere.
    struct Cache {
        std::mutex lock;
        QHash<QString, Entry> entries;
    };

    // The cached entry for the key, and whether it is fresh.
    std::optional<Entry> lookup(const QString& key, bool* fresh);
    // Walks on the walk queue, stores the result under the key, then hands it to `then`.
    void walk(const TextContext& context, const QString& key, std::function<void(const QString& text)> then);
    // Puts the screen text in front of short window text and answers on the main scheduler. Uses
    // nothing of the gatherer, so an answer still due when the gatherer is gone is safe.
    static void answer(Scheduler& main, ScreenContext& screen, const TextContext& context, std::optional<QString> ax,
                       Answer done);

    Desktop& desktop_;
    Settings& settings_;
    Scheduler& main_;
    ScreenContext& screen_;
    Executor walks_;
    std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();

    // Clipboard state, main thread only.
    std::optional<int64_t> lastChangeCount_;
    std::optional<QString> lastClipboard_;
    std::optional<int64_t> clipboardCopiedAt_;
};

} // namespace moxly

#pragma once
// The text visible in the focused application's window, for prompts of windows whose Accessibility
// text is short. A capture screenshots the window, recognises its text and keeps the lines that
// stand just above the focused field; results are cached per window (process and title). Captures
// always run in the background: text() answers from the cache at once and may start one, refresh()
// starts one. Nothing is captured while the setting "useScreenshotContext" is off, while screen
// capture is not allowed, or while secure keyboard input is on.
//
// Safe to call from any thread. The desktop, the settings and the clock must outlive the object and
// every capture it started; a capture that has not started when the object is destroyed never runs.
#include "Core/Field/TextBlock.h"
#include "Core/Field/TextContext.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace moxly {

class Desktop;
class Scheduler;
class Settings;

class ScreenContext {
public:
    using Executor = std::function<void(std::function<void()>)>;

    struct Environment {
        Desktop* desktop = nullptr;   // window list, capture, recognition, secure input, screens (required)
        Settings* settings = nullptr; // useScreenshotContext, read on every call (required)
        Scheduler* clock = nullptr;   // the ages of cache entries and of the window listing (required)
        Executor captures;            // runs each capture; default: the shared thread pool
    };

    // One recognised line: its trimmed text and its frame (top-left screen coordinates).
    using Block = TextBlock;

    static constexpr int64_t minIntervalMs = 6000;   // a cached text older than this is captured again
    static constexpr int64_t maxServedAgeMs = 120000; // a cached text this old is no longer served
    static constexpr int64_t listingReuseMs = 3000;   // the window listing is reused this long
    static constexpr int maxEntries = 12;

    explicit ScreenContext(Environment environment);
    ~ScreenContext();
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;

    // The instance over the running desktop, created on first use (on the main thread).
    static ScreenContext& shared();

    // The recognised text of the snapshot's window, or nothing. Never waits for a capture: it
    // starts one when the window has no entry or one older than 6 s, and serves an entry that is
    // not empty and younger than 120 s.
    std::optional<QString> text(const TextContext& context);
    // Starts a background capture of the snapshot's window unless one is running for it; returns
    // at once.
    void refresh(const TextContext& context);

    // The cache key of a snapshot's window: "<pid>|<window title>".
    static QString key(const TextContext& context);

private:
    struct State;
    std::shared_ptr<State> state_;
    Executor executor_;
};

} // namespace moxly

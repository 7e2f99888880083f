#pragma once
// The text source for the fields of other applications, read through Accessibility.
//
// It follows the frontmost application: on every activation it attaches an observer to that
// application (focus and window notifications on the application element, value and selection
// notifications on the focused element) and tells its owner about every change through onChange.
// snapshot() reads the focused field into a TextContext; it keeps four small caches, each for the
// last field it looked at, so that facts that rarely change are not asked for on every key press.
//
// Threads: start, attach, detach, the observer's callbacks and onChange run on the main thread
// (the thread of the main Scheduler). snapshot() may run on any thread, also on queue() and the
// main thread at once; snapshotAsync takes it on queue() and answers on the main thread. diagnose()
// makes blocking calls and belongs on queue().
//
// Locks: `lock_` guards the attachment state (application element, observed element, front
// application, pending re-observation), `cacheLock_` the four per-field caches, and the Electron
// answers have a mutex of their own. None is held across an Accessibility call, and none is taken
// inside another.
#include "Core/Field/FieldRead.h"
#include "Core/Field/TextContext.h"
#include "Core/Field/TextSource.h"
#include "Platform/Desktop.h"
#include "Support/SerialQueue.h"
#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace moxly {

class Scheduler;

class AXTextSource final : public TextSource {
public:
    // The facts of one field that rarely change (kept 4 s).
    struct StaticInfo {
        QString key;
        QString role;
        // Secure, not editable (marked read-only, or a terminal the user did not turn on), or a
        // search or address field: never read.
        bool skip = false;
        // "AXTextField" or "AXComboBox".
        bool singleLine = false;
        std::optional<QString> placeholder; // only read when skip is false
        std::optional<QString> windowTitle; // only read when skip is false
        int64_t at = 0;                     // Scheduler::now() when made
    };

    // The look of one field at its caret (kept 1.5 s).
    struct StyleInfo {
        QString key;
        std::optional<QFont> font;
        std::optional<QColor> color;
        // x of the start of the caret's line (the same in Accessibility and AppKit coordinates).
        std::optional<double> lineStartX;
        std::optional<double> lineHeight;
        int64_t at = 0;
    };

    // Chromium-based browsers: they get "AXEnhancedUserInterface" on attaching.
    static const QSet<QString>& chromiumBrowsers();
    // Every browser whose fields may sit in a web page (domain look-up).
    static const QSet<QString>& browsers();

    // Cache lifetimes in milliseconds.
    static constexpr int64_t staticInfoLifetimeMs = 4000;
    static constexpr int64_t styleInfoLifetimeMs = 1500;
    static constexpr int64_t domainLifetimeMs = 3000;
    // The most elements the walk from a field up to its application looks at (the field and its
    // ancestors); a page's markup nests a few hundred levels at the very most.
    static constexpr int domainWalkLimit = 1000;
    // The largest font a field is taken to draw in, in times the caret box's height (see style()).
    static constexpr double largestFontPerCaretHeight = 3;
    // Messaging time-out of the system-wide element (the process default) and of attached apps.
    static constexpr double messagingTimeout = 0.25;

    // `main` runs the main-thread work and its now() ages the caches. Nothing is attached yet.
    AXTextSource(Desktop& desktop, Scheduler& main);
    // Detaches; pending callbacks and queued snapshots find the source gone.
    ~AXTextSource() override;
    AXTextSource(const AXTextSource&) = delete;
    AXTextSource& operator=(const AXTextSource&) = delete;

    // ---- Used by the completion controller --------------------------------------------------

    // Called on the main thread: true after every attach and on every focus or window change
    // (the focus moved), false on every value or selection change of the observed field.
    std::function<void(bool focusMoved)> onChange;

    // Whether the user turned completions on in the application by a rule of their own (not by
    // the default): a terminal's field (subrole "AXTerminal") is read only then. Called on any
    // thread; set it before start(). Unset, no terminal is read.
    std::function<bool(const QString& bundleID)> enabledByUser;

    // The serial queue "moxly.ax": snapshots of snapshotAsync, and the diagnostics report.
    SerialQueue& queue() { return *queue_; }

    // The application most recently passed to attach(), whether or not it could be attached.
    std::optional<RunningApplication> frontApp() const;

    // Follows the frontmost application from now on: listens for activations, sets the process's
    // default messaging time-out and attaches to the application in front. Call once.
    void start();

    // Re-targets the source to the application (nothing, this program, or another application).
    void attach(const std::optional<RunningApplication>& app);

    // Takes a snapshot on queue() and hands it to `completion` on the main thread.
    void snapshotAsync(std::function<void(std::optional<TextContext>)> completion);
    // The same, with the reason when there is no field.
    void readAsync(std::function<void(FieldRead)> completion);

    // The snapshot, or why there is none: no readable field, or a field that did not answer.
    FieldRead read();

    // ---- TextSource ---------------------------------------------------------------------------

    std::optional<TextContext> snapshot() override { return read().context; }
    // Both type with synthetic key events (TextInserter) into whatever has keyboard focus; the
    // context is not consulted. replace presses Delete `deleting` times first.
    void insert(const QString& text, const TextContext& into) override;
    void replace(int deleting, const QString& text, const TextContext& into) override;

    // ---- Diagnostics --------------------------------------------------------------------------

    // A plain-text report of what the focused field answers (lines joined by line feeds). Blocks on
    // Accessibility calls: run it on queue().
    QString diagnose();

    // Whether the application is built on Electron (or the Chromium Embedded Framework); the
    // answer is remembered per bundle identifier for the life of the process.
    static bool isElectron(const RunningApplication& app);

private:
    struct TextStyle {
        std::optional<QFont> font;
        std::optional<double> size; // the size the application reported, in its points
        std::optional<QColor> color;
    };

    void detach();
    void handle(const QString& notification, const AXElement& element);
    void observeFocusedElement();
    void requestReobservation();

    // `failed` is set when a call that the answer rests on failed or went unanswered (such an
    // answer is not kept).
    StaticInfo staticInfo(const AXElement& element, const QString& key, const AXElement& appElement,
                          const std::optional<QString>& bundleID, bool& failed);
    static bool looksLikeSearchOrAddressField(const AXElement& element, const QString& subrole);
    std::optional<QRectF> caretRect(const AXElement& element, const QString& key, qint64 loc, qint64 total,
                                    const QString& before);
    static std::optional<QRectF> caretAttempt(const AXElement& element, int method, qint64 loc, qint64 total,
                                              const QString& before);
    StyleInfo style(const AXElement& element, const QString& key, qint64 loc, qint64 total, bool needLineStart,
                    double caretHeight);
    static TextStyle textStyle(const AXElement& element, qint64 loc, qint64 total);
    // The web page's domain of a field, and whether a call failed or went unanswered on the way:
    // the domain is then not known (and not kept).
    struct DomainLookup {
        std::optional<QString> domain;
        bool failed = false;
    };
    DomainLookup cachedDomain(const AXElement& element, const RunningApplication& app, const QString& key);
    static DomainLookup domain(const AXElement& element);

    Desktop& desktop_;
    Scheduler& main_;
    const int32_t ownPid_;

    // Main thread only.
    std::shared_ptr<AXObserver> observer_;
    int32_t observedPid_ = 0;
    std::unique_ptr<QObject> context_; // receives the workspace's activations
    QMetaObject::Connection activation_;

    mutable std::mutex lock_;
    std::optional<AXElement> appElement_;
    std::optional<AXElement> observedElement_;
    std::optional<RunningApplication> frontApp_;
    bool observeQueued_ = false;

    std::mutex cacheLock_;
    std::optional<StaticInfo> staticInfo_;
    std::optional<StyleInfo> styleInfo_;
    struct DomainEntry {
        QString key;
        std::optional<QString> domain;
        int64_t at = 0;
    };
    std::optional<DomainEntry> domainCache_;
    struct CaretMethod {
        QString key;
        int index = 0;
    };
    std::optional<CaretMethod> caretMethod_;

    // What callbacks hold: a non-owning reference that expires when the destructor starts.
    std::shared_ptr<AXTextSource> self_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace moxly

#pragma once
// The main loop of the completion pipeline. It hears every key press and click (through the event
// tap), every focus, value and selection change of the focused field (through the Accessibility
// text source) and the practice window's own changes; turns them into coalesced requests for one
// snapshot at a time; decides for each snapshot whether to show the suggestion on screen, a cached
// one or none, and schedules generations; and owns the state of the ghost text and the fix card.
//
// Main thread only (the thread of the main Scheduler). Every callback it hands out holds it weakly,
// so a callback that outlives it does nothing (and a key then passes). Engine calls run on the
// pool and post their answers back to the main scheduler.
#include "Core/Completion/CompletionRequest.h"
#include "Core/Completion/Fix.h"
#include "Core/Field/FieldRead.h"
#include "Core/Field/KeyTap.h"
#include "Core/Field/TextContext.h"
#include "Support/CancelToken.h"
#include "Support/Scheduler.h"
#include "Support/Waits.h"
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace moxly {

class AXTextSource;
class CompletionEngine;
class ContextGatherer;
class Desktop;
class FixOverlay;
class GhostOverlay;
class HUD;
class LocalTextSource;
class Memory;
class ScreenContext;
class Settings;
class Stats;

class CompletionController : public QObject {
    Q_OBJECT
public:
    using Executor = std::function<void(std::function<void()>)>;

    // What the controller uses of the completion engine.
    struct Engine {
        // Runs on the pool; may block for seconds.
        std::function<std::optional<QString>(const CompletionRequest&, const CancelToken&)> complete;
        std::function<void()> prewarm;       // main thread
        std::function<QString()> engineName; // main thread
        // The system model's correction of a finished sentence, or none. Runs on the pool; may
        // block while the model responds. Left empty, no sentence is proofread.
        std::function<std::optional<QString>(const QString& sentence, const CancelToken&)> proofread;
        static Engine of(CompletionEngine& engine);
    };

    // Collaborators; all required, and all must outlive the controller (the main scheduler also
    // every engine call still running).
    struct Environment {
        Settings* settings = nullptr;
        Desktop* desktop = nullptr; // secure input
        Scheduler* main = nullptr;
        AXTextSource* axSource = nullptr;
        KeyTap* keyTap = nullptr;
        ContextGatherer* context = nullptr;
        ScreenContext* screen = nullptr;
        Engine engine;
        GhostOverlay* ghost = nullptr;
        FixOverlay* fixCard = nullptr;
        HUD* hud = nullptr;
        Stats* stats = nullptr;
        Memory* memory = nullptr;
        Executor pool; // runs engine calls
    };

    // The suggestion being shown or about to be shown.
    struct Suggestion {
        QString fieldKey;
        qint64 baseLocation = 0; // caret when it was made
        QString baseTail;        // last 48 characters before the caret then
        QString text;
        bool shown = false;      // its first showing was counted
        bool operator==(const Suggestion&) const = default;
    };

    // The fix on the fix card.
    struct PendingFix {
        QString fieldKey;
        qint64 location = 0;
        Fix fix;
    };

    // Where Escape dismissed a suggestion.
    struct Dismissal {
        QString fieldKey;
        qint64 location = 0;
        bool operator==(const Dismissal&) const = default;
    };

    // Delays of refreshes, in milliseconds.
    static constexpr int64_t typingDelayMs = 12;
    static constexpr int64_t shortcutDelayMs = 50; // a key with Command or Control, a focus change
    static constexpr int64_t clickDelayMs = 80;
    static constexpr int64_t mergeBelowMs = 50;    // shorter requests merge into a pending one
    static constexpr int64_t prefetchDelayMs = 150;
    static constexpr int64_t pauseCheckMs = 10000;
    // After an accept or an applied fix typed into another application: its synthetic keys need
    // time to arrive. The practice window's view changes at once and refreshes after 0.
    static constexpr int64_t acceptDelayMs = 20;
    static constexpr int64_t fixDelayMs = 25;
    // How long a snapshot that shows an earlier state of what the controller typed into the field
    // (and no other change), or that failed, is taken for keys still on their way rather than for
    // the field: busy editors and browsers take synthetic keys 100-300 ms late, a loaded machine
    // several seconds. Such a snapshot is taken again after behindRetryMs.
    static constexpr int64_t typedArrivalMs = Waits::typedArrivalMs;
    static constexpr int64_t behindRetryMs = Waits::snapshotRetryMs;
    static constexpr uint16_t escapeKey = 53;
    // Cache and suggestion sizes, in characters.
    static constexpr int cacheKeyCharacters = 160;
    static constexpr int maxCachedKeys = 80;
    static constexpr int baseTailCharacters = 48;
    static constexpr int logTailCharacters = 24;
    // Sentences sent to proofreading that are not sent again.
    static constexpr int maxProofed = 60;
    // Fields whose web page is remembered for when its address cannot be read.
    static constexpr int maxKnownDomains = 80;

    explicit CompletionController(Environment environment, QObject* parent = nullptr);
    ~CompletionController() override;
    CompletionController(const CompletionController&) = delete;
    CompletionController& operator=(const CompletionController&) = delete;

    // The instance start-up installed with the production objects (setShared).
    static CompletionController& shared();
    static bool hasShared();
    static void setShared(CompletionController* controller);

    // Wires the text source, the event tap and the pause-expiry timer; call once.
    void start();

    // The event tap's key handler.
    KeyTap::Decision handleKey(uint16_t code, uint64_t flags, const QString& chars);
    // A key that went on to the application before the tap had this program's answer, or that
    // no grab held: the application's alone. Nothing acts on it (no shortcut, accept, fix or
    // dismissal), and a fix its answer began to apply is dropped; it changed the field as typing
    // does, so the ghost and the card go and the field is read again.
    void observeKey();
    // Asks for a refresh after the delay; requests under 50 ms merge into a pending one.
    void scheduleRefresh(int64_t afterMs);
    // Takes one snapshot (one at a time) and hands it to the decision.
    void refresh(bool force);
    void focusDidChange();
    // The global on/off switch.
    void toggleGlobally();
    // Forgets the suggestion and stops its generation; hides the ghost text.
    void clear();
    // Forgets the fix and hides the card.
    void hideFix();

    AXTextSource& axSource() const { return ax_; }
    // The practice window's source, held weakly.
    std::shared_ptr<LocalTextSource> localSource() const { return localSource_.lock(); }
    void setLocalSource(const std::shared_ptr<LocalTextSource>& source) { localSource_ = source; }
    int64_t lastKeyAt() const { return lastKeyAt_; }
    const QString& frontAppName() const { return frontAppName_; }
    const std::optional<QString>& frontBundleID() const { return frontBundleID_; }
    // The front application's process, as of the last focus change.
    std::optional<int32_t> frontPid() const { return frontPid_; }
    const std::optional<QString>& frontDomain() const { return frontDomain_; }

    // State, for the windows and for tests.
    const std::optional<Suggestion>& suggestion() const { return suggestion_; }
    const QString& displayed() const { return displayed_; }
    const std::optional<TextContext>& lastCtx() const { return lastCtx_; }
    const std::optional<QString>& pendingKey() const { return pendingKey_; }
    const std::optional<Dismissal>& dismissed() const { return dismissed_; }
    const QSet<QString>& pausedApps() const { return pausedApps_; }
    int64_t generationToken() const { return generationToken_; }
    const std::optional<PendingFix>& pendingFix() const { return pendingFix_; }
    const QSet<QString>& dismissedFixes() const { return dismissedFixes_; }
    const QStringList& proofed() const { return proofed_; }

    // The decision for one snapshot (absent: no field), as refresh() hands it on.
    void apply(const std::optional<TextContext>& ctx, bool force, double snapshotMs);
    // Whether completions and fixes may run in the snapshot's field at all.
    bool baseAllowed(const TextContext& ctx, bool force) const;
    // Whether the switches, the pause and the application and site rules let completions run in
    // the snapshot's field unasked.
    bool rulesAllow(const TextContext& ctx) const;
    // Whether the window's text and the screen may be read ahead for the field: only where a
    // completion could run unasked, and never while secure input is on.
    bool mayReadAhead(const TextContext& ctx) const;
    // Whether the text at the caret invites a completion.
    bool canComplete(const TextContext& ctx, bool force) const;
    // Why no ghost may show on the snapshot ("canComplete=false", "typedFromHere"), or nothing when
    // one may: the one check of every path that shows a ghost. `typedFromHere` is whether the
    // snapshot shows the field as it was before typing that never showed (showsStateTypedAwayFrom).
    const char* noGhostReason(const TextContext& ctx, bool force, bool typedFromHere) const;

    // The key of a snapshot in the cache and in pendingKey: field key, "|", last 160 characters
    // before the caret.
    static QString cacheKey(const TextContext& ctx);
    // Whether the snapshot's caret lies within the suggestion (not before it, not past its end).
    static bool reaches(const Suggestion& suggestion, const TextContext& ctx);
    // What remains of the suggestion at the snapshot, when it still fits there.
    static std::optional<QString> restAt(const Suggestion& suggestion, const TextContext& ctx);
    static Suggestion makeSuggestion(const TextContext& ctx, const QString& text);
    // Without leading and trailing blanks (space separators and tab).
    static QString trimmedOfBlanks(const QString& s);
    // The next piece the accept-word shortcut takes off a suggestion: its leading spaces, its next
    // word and one space when a space follows that word. Without punctuation, a closing run of
    // ".,;:!?" stays behind for the next accept when the word holds a letter or number.
    static QString nextChunk(const QString& text, bool includePunctuation);
    // The key under which a fix is remembered as applied or dismissed: field key, "|", original,
    // "|", replacement.
    static QString fixKey(const QString& fieldKey, const Fix& fix);

signals:
    void frontAppNameChanged(const QString& name);
    void frontBundleIDChanged(const std::optional<QString>& bundleID);
    void frontDomainChanged(const std::optional<QString>& domain);

private:
    // Decision.
    void present(const QString& text, const TextContext& ctx);
    void remember(const QString& text, const TextContext& ctx);
    // Generation.
    void scheduleGeneration(int64_t delayMs, bool force);
    void generateNow(bool force);
    struct Job;
    void askEngine(const std::shared_ptr<Job>& job, std::optional<QString> windowText);
    void answered(const std::shared_ptr<Job>& job, std::optional<QString> raw);
    void refreshKeepingSuggestion(const FieldRead& fresh, int64_t token, uint64_t typings, bool force);
    // Accepting.
    bool canAccept() const;
    void acceptWord();
    void acceptFull();
    void accept(const QString& chunk);
    // Fixes. handleFix answers true when the card shows for the snapshot or a fix was applied.
    bool handleFix(const TextContext& ctx);
    void proofreadLater(const QString& sentence, const QString& trailing, const TextContext& ctx);
    void proofreadAnswered(const std::optional<QString>& correction, const QString& sentence, const QString& trailing,
                           const QString& fieldKey, qint64 location, const CancelToken& task);
    void showFix(const Fix& fix, const TextContext& ctx, qint64 location);
    // Hides the card and reads the field, off the main thread where it is another application's
    // (the key that applies a fix is answered before that read); the fix is applied once the read
    // shows it still fits. A key or a click of the user's before the read lands drops it, since
    // the read may show the field before them.
    void applyFixAfterRead(const Fix& fix, const TextContext& ctx);
    void cancelFixRead();
    // Takes copies: the pending fix and the last snapshot may change on the way.
    void applyFix(Fix fix, TextContext ctx, std::optional<TextContext> fresh);
    void dismissFix();

    // What the controller typed into a field (accepted pieces, keys typed through the ghost text,
    // an applied fix) since the last snapshot that showed it: `deleted` UTF-16 units deleted
    // before the caret, then `text` typed, starting from `before` and `location` (the text before
    // the caret and the caret of the snapshot it started from).
    struct Typed {
        QString fieldKey;
        QString before;
        qint64 location = 0;
        qint64 deleted = 0;
        QString text;
        int64_t at = 0; // when the last of it was typed
        // Typed as key events, which the application takes when it gets to them (not into the
        // practice view, which changes at once).
        bool posted = true;
        // The caret and the text that ends the text before it once all of it has arrived.
        qint64 caret() const { return location - deleted + text.size(); }
        QString expectedBefore() const { return before.chopped(deleted) + text; }
        // Whether the snapshot shows the field with all of it.
        bool shownBy(const TextContext& ctx) const;
        // Whether the snapshot shows the field as it was before it or partway through it.
        bool earlierStateIn(const TextContext& ctx) const;
        // Whether the snapshot shows the field as it was before it.
        bool startShownBy(const TextContext& ctx) const;
    };

    // Typing into the field (typed_): a chunk typed at the caret, or a replacement; and where
    // the caret and the text before it are once it has arrived.
    void noteTyped(const QString& text);
    void noteReplaced(const TextContext& fresh, qint64 deleting, const QString& text);
    qint64 caretNow() const;
    QString beforeNow() const;
    // Whether a read is older than the field: it began before the last typing (typings_ then)
    // and does not show it, or, while the typing's keys may still be on their way, it shows an
    // earlier state of the typing or the field did not answer. A read that found no readable
    // field (gone, secure) is never behind.
    bool isBehind(const FieldRead& read, uint64_t typingsAtStart) const;
    // Whether key events the controller posted into the field may not have arrived yet: no
    // snapshot has shown them.
    bool typingOnItsWay() const;
    // Ends the typing record once a snapshot (or none) is taken for the field; what the snapshot
    // does not show stays behind as typedAway_.
    void endTyping(const std::optional<TextContext>& ctx);
    // Whether the snapshot shows the field as it was before typing that no snapshot ever showed,
    // and the user has pressed no key since: the same words are not offered there again. Forgets
    // that typing once its field reads otherwise or the user presses a key.
    bool showsStateTypedAwayFrom(const TextContext& ctx);
    // The snapshot with the web page last read for its field when its address could not be read
    // now; a page that was read is remembered for the field.
    TextContext withKnownDomain(TextContext ctx);

    // The practice source while it is active.
    std::shared_ptr<LocalTextSource> activeLocal() const;
    // A read of the active source, handed to `done` on the main thread (at once for the
    // practice source).
    void snapshotActive(std::function<void(FieldRead)> done);
    void schedulePauseCheck();
    void expirePause();
    void setFrontAppName(const QString& name);
    void setFrontBundleID(const std::optional<QString>& bundleID);
    void setFrontDomain(const std::optional<QString>& domain);
    bool acceptKeysHonoured() const;
    void logSnapshot(const TextContext& ctx, double snapshotMs) const;

    Environment env_;
    Settings& settings_;
    Scheduler& main_;
    AXTextSource& ax_;

    std::weak_ptr<LocalTextSource> localSource_;
    QString frontAppName_;
    std::optional<QString> frontBundleID_;
    std::optional<int32_t> frontPid_;
    std::optional<QString> frontDomain_;
    std::optional<Suggestion> suggestion_;
    QString displayed_;
    std::optional<TextContext> lastCtx_;
    std::optional<Typed> typed_;
    // Typing that no snapshot showed before the typing window closed (keys lost, or later than
    // that) or before the focus moved.
    std::optional<Typed> typedAway_;
    QHash<QString, QString> knownDomains_; // field key → web page
    uint64_t typings_ = 0; // raised by every typing into the field
    std::optional<CancelToken> generation_;
    int64_t generationToken_ = 0;
    TaskHandle debounceWork_;
    bool refreshScheduled_ = false;
    std::optional<Dismissal> dismissed_;
    QSet<QString> pausedApps_;
    QHash<QString, QString> cache_;
    QStringList cacheOrder_;
    std::optional<QString> lastBundle_;
    std::optional<QString> pendingKey_;
    bool snapshotRunning_ = false;
    bool snapshotDirty_ = false;
    bool pendingForce_ = false;
    int64_t lastKeyAt_ = 0;
    std::optional<PendingFix> pendingFix_;
    std::optional<CancelToken> fixTask_;
    // The read a fix waits for before it is applied.
    std::optional<CancelToken> fixRead_;
    QStringList proofed_;
    QSet<QString> dismissedFixes_;

    TaskHandle pauseTimer_;
    // What callbacks hold: a non-owning reference that expires when the destructor starts.
    std::shared_ptr<CompletionController> self_;
};

} // namespace moxly

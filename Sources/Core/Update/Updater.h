#pragma once
// Keeps the application up to date: looks for the latest release 20 s after launch, every 6 hours
// and whenever the user asks, compares it with the running version, downloads and verifies a newer
// one into a staging folder and installs it through a detached helper once the user is idle (at
// once when the user asked), then quits. Lives on the main thread; its state and the time of the
// last check are published for the status menu and the settings window.
#include "Core/Update/UpdateConfiguration.h"
#include "Core/Update/UpdateRelease.h"
#include "Core/Update/UpdateStager.h"
#include "Core/Update/UpdateState.h"
#include "Support/Scheduler.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace moxly {

class Settings;
class UserDefaults;

class Updater : public QObject {
    Q_OBJECT
public:
    using State = UpdateState;
    using Release = UpdateRelease;

    // Shows a short notice (text and symbol name) to the user, on the main thread.
    using Notice = std::function<void(const QString& text, const QString& symbol)>;
    // Finds the latest release, or why none came; runs on a worker thread and may block there.
    using Fetch = std::function<ReleaseLookup()>;
    // Downloads, verifies and unpacks a release; runs on a worker thread and may block there.
    // Nothing, with why in refusal, when a step fails.
    using Stage = std::function<std::optional<StagedUpdate>(const Release& release, QString* refusal)>;
    // Starts a program detached from the application; false with the reason in error.
    using Launch = std::function<bool(const QString& program, const QStringList& arguments, QString* error)>;

    struct Environment {
        Scheduler* scheduler = nullptr;   // the main queue and its clock (required)
        UserDefaults* defaults = nullptr; // where "lastRunVersion" is kept (required)
        Settings* settings = nullptr;     // automatic updates (required)
        UpdateConfiguration configuration;
        Notice notice;                    // default: none shown
        Fetch fetchLatest;                // default: the configured release sources
        Stage stage;                      // default: UpdateStager over the configuration

        // What the user is doing, asked before an automatic install (main thread):
        // when the last key was handled, on the scheduler's clock (default: the updater's
        // creation); whether ghost text shows; whether one of the application's windows is open.
        std::function<int64_t()> lastKeyAt;
        std::function<bool()> ghostVisible;  // default: never
        std::function<bool()> windowOpen;    // default: never
        // Ends the application with status 0 (default: the Qt event loop's exit).
        std::function<void()> quit;

        // The running program (default: the application's own) and its process id (default:
        // this process); the install helper's result file (default: UpdateResult::defaultPath());
        // how the helper is started (default: ProcessRunner::spawnDetached).
        QString executablePath;
        int64_t pid = 0;
        QString resultFile;
        Launch launch;
    };

    explicit Updater(Environment environment, QObject* parent = nullptr);
    ~Updater() override;

    // The application's updater over the build's configuration, created on first use on the
    // main thread.
    static Updater& shared();

    static constexpr int64_t firstCheckDelayMs = 20'000;
    static constexpr int64_t checkIntervalMs = 21'600'000;
    static constexpr int64_t greetingDelayMs = 2'000;
    static constexpr int64_t idleRetryMs = 5'000;
    static constexpr int64_t idleAfterMs = 10'000;
    static constexpr int64_t quitDelayMs = 600;
    static const QString unreachableMessage;
    static const QString serverErrorMessage;
    static const QString stagingFailedMessage;
    // What the user is told where this copy cannot replace itself (`why`: "in <folder>" or "here:
    // <reason>"): at install, and when a check finds the newer `version`.
    static QString cannotReplaceMessage(const QString& why);
    static QString cannotInstallMessage(const QString& version, const QString& why);

    // Called once at launch: reports the outcome of an installation (marking this version started
    // when it is the one being installed), greets a newer version, then checks 20 s later and
    // every 6 hours.
    void start();
    // A check from the schedule (false) or the user (true). Ignored while a download runs; the
    // user's check while a scheduled one runs makes that one theirs, its outcome told as for
    // theirs. With a staged release, the user's check installs it instead. A newer release that
    // this copy cannot put in place is not downloaded: the user's check says why.
    void check(bool userInitiated);
    // The user's "install" action: downloads an available release and installs it, installs a
    // staged one, and otherwise checks.
    void installNow();
    // Downloads and verifies a release on a worker thread; then installs it at once
    // (thenInstall) or once the user is idle. Ignored while a check or a download runs.
    void download(const Release& release, bool thenInstall);
    // With automatic updates on and a staged release: installs it once more than 10 s have passed
    // since the last key, no ghost text shows and no window of ours is open; looks again every 5 s.
    void applyWhenIdle();
    // Starts the install helper for the staged release and quits 0.6 s later; a failure ends in
    // the failed state instead.
    void installAndRelaunch();

    State state() const { return state_; }
    std::optional<QDateTime> lastChecked() const { return lastChecked_; }
    std::optional<Release> latest() const { return latest_; }
    std::optional<StagedUpdate> staged() const { return staged_; }
    bool isBusy() const { return busy_; }
    QString currentVersion() const { return env_.configuration.currentVersion; }
    // Whether this copy can replace itself with an update: it runs from an application folder
    // whose parent it may write to (not, for one, from a build tree).
    bool canReplaceItself() const { return !unreplaceableIn().has_value(); }

    // Where notices go; the shell points it at its on-screen notice.
    void setNotice(Notice notice) { env_.notice = std::move(notice); }
    // What the user is doing, once the shell has the pieces that know it (see Environment); an
    // empty function keeps the one in place.
    void setActivity(std::function<int64_t()> lastKeyAt, std::function<bool()> ghostVisible,
                     std::function<bool()> windowOpen);

    // Whether version text a is newer than b: dotted pieces compared as numbers from their
    // leading digits (a piece without any, or too large, counts 0), missing pieces as 0.
    static bool isNewer(const QString& a, const QString& b);

signals:
    void stateChanged(const moxly::UpdateState& state);
    void lastCheckedChanged(const QDateTime& when);

private:
    friend class UpdaterTestPeer;
    void readInstallResult();
    void announceIfJustUpdated();
    void finishDownload(const std::optional<StagedUpdate>& staged, const QString& refusal, const QString& version,
                        bool thenInstall);
    bool isSkipped(const QString& version) const;
    void discardStage();
    void scheduleRepeatingCheck();
    void finishCheck(const ReleaseLookup& lookup);
    // Why this copy cannot replace itself ("in <folder>" or "here: <reason>"), when it cannot.
    std::optional<QString> unreplaceableIn() const;
    // The running program, and its application folder when there is one.
    QString program() const;
    std::optional<QString> appFolder(QString* whyNot = nullptr) const;
    void setState(const State& state);
    void notify(const QString& text, const QString& symbol);

    Environment env_;
    State state_;
    std::optional<QDateTime> lastChecked_;
    std::optional<Release> latest_;
    std::optional<StagedUpdate> staged_;
    // A version whose installation failed: automatic checks stop at available for it.
    std::optional<QString> skippedVersion_;
    int64_t createdAt_ = 0;
    TaskHandle firstCheck_;
    TaskHandle idleRetry_;
    TaskHandle quitTask_;
    TaskHandle timer_;
    TaskHandle greeting_;
    bool busy_ = false;
    // The running check was asked for by the user (when it started or while it ran).
    bool checkAskedFor_ = false;
};

} // namespace moxly

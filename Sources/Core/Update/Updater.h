#pragma once
// Keeps the application up to date: looks for the latest release 20 s after launch, every 6 hours
// and whenever the user asks, compares it with the running version and hands a newer one to the
// download and installation. Lives on the main thread; its state and the time of the last check
// are published for the status menu and the settings window.
#include "Core/Update/UpdateConfiguration.h"
#include "Core/Update/UpdateRelease.h"
#include "Core/Update/UpdateState.h"
#include "Support/Scheduler.h"

#include <QDateTime>
#include <QObject>
#include <QString>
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
    // Finds the latest release; runs on a worker thread and may block there.
    using Fetch = std::function<std::optional<Release>()>;

    struct Environment {
        Scheduler* scheduler = nullptr;   // the main queue and its clock (required)
        UserDefaults* defaults = nullptr; // where "lastRunVersion" is kept (required)
        Settings* settings = nullptr;     // automatic updates (required)
        UpdateConfiguration configuration;
        Notice notice;                    // default: none shown
        Fetch fetchLatest;                // default: the configured release sources
        // The download and installation steps; until they are built, hooks that tests observe.
        std::function<void(const Release& release, bool thenInstall)> download;
        std::function<void()> installAndRelaunch;
    };

    explicit Updater(Environment environment, QObject* parent = nullptr);
    ~Updater() override;

    // The application's updater over the build's configuration, created on first use on the
    // main thread.
    static Updater& shared();

    static constexpr int64_t firstCheckDelayMs = 20'000;
    static constexpr int64_t checkIntervalMs = 21'600'000;
    static constexpr int64_t greetingDelayMs = 2'000;
    static const QString unreachableMessage;

    // Called once at launch: greets a newer version, then checks 20 s later and every 6 hours.
    void start();
    // A check from the schedule (false) or the user (true). Ignored while a check or a download
    // runs; with a staged release, the user's check installs it instead.
    void check(bool userInitiated);
    // The user's "install" action: downloads an available release and installs it, installs a
    // staged one, and otherwise checks.
    void installNow();
    void download(const Release& release, bool thenInstall);
    void installAndRelaunch();

    State state() const { return state_; }
    std::optional<QDateTime> lastChecked() const { return lastChecked_; }
    std::optional<Release> latest() const { return latest_; }
    bool isBusy() const { return busy_; }
    QString currentVersion() const { return env_.configuration.currentVersion; }

    // Where notices go; the shell points it at its on-screen notice.
    void setNotice(Notice notice) { env_.notice = std::move(notice); }

    // Whether version text a is newer than b: dotted pieces compared as numbers from their
    // leading digits (a piece without any, or too large, counts 0), missing pieces as 0.
    static bool isNewer(const QString& a, const QString& b);

signals:
    void stateChanged(const moxly::UpdateState& state);
    void lastCheckedChanged(const QDateTime& when);

private:
    friend class UpdaterTestPeer;
    void announceIfJustUpdated();
    void scheduleRepeatingCheck();
    void finishCheck(const std::optional<Release>& release, bool userInitiated);
    void setState(const State& state);
    void notify(const QString& text, const QString& symbol);

    Environment env_;
    State state_;
    std::optional<QDateTime> lastChecked_;
    std::optional<Release> latest_;
    TaskHandle firstCheck_;
    TaskHandle timer_;
    TaskHandle greeting_;
    bool busy_ = false;
};

} // namespace moxly

#pragma once
// The one object through which the running application works: the start-up sequence, the wait
// for the Accessibility permission, the status item's redraws, the three windows and the
// activation policy, the "moxly" addresses, the field diagnostics, the relaunch and the way out.
// `main` creates exactly one and owns it for the life of the process.
//
// Threads: main thread only. Deferred work (timers, window observers, the finish action) holds
// the delegate weakly and does nothing once it is gone; the diagnostics do not hold it at all.
#include "App/ShellServices.h"
#include "App/StatusIcon.h"
#include "App/StatusMenuModel.h"
#include "App/WindowHost.h"
#include "Support/Scheduler.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace moxly {

class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr int64_t trustPollMs = 1000;
    static constexpr int64_t statusDebounceMs = 150;
    static constexpr int64_t diagnoseDelayMs = 4000;
    static const QString generalPane;   // "general"
    static const QString statisticsPane; // "statistics"
    static const QString aboutPane;      // "about"

    // Takes the services and does nothing else.
    explicit AppDelegate(ShellServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence, once, on the main thread once the event loop runs.
    void applicationDidFinishLaunching();
    // The user opened the application again while it runs: the settings window on General.
    bool applicationShouldHandleReopen();
    // Addresses opened with the application, handled in order; other schemes are skipped. They
    // come from outside the application, so a diagnostics request asks the user first.
    void open(const QStringList& urls);
    // What a later start of the program handed over: its address arguments, or a reopen when
    // it gave none.
    void handOver(const QStringList& arguments);

    void showOnboarding();
    void showSettings(const QString& pane);
    void showPlayground();
    // Shows a notice, waits 4 s for the user to click into a field, builds the report on the text
    // source's queue and puts it on the clipboard and in the debug log.
    void diagnoseFocusedField();
    // Starts the delayed reopen and ends the application.
    void relaunch();
    // The one way out: menus, relaunch, update installation and termination signals end here.
    void terminate();
    // The updater's new state. After an update action chosen in the tray, its failure opens the
    // settings window on About, where the reason stands (being up to date and a found update
    // are told by the updater's own notices).
    void updaterStateChanged(const UpdateState& state);

    // The status item: what it is drawn from (read afresh on each call), its state text, its look,
    // and the menu's entries, built anew each time the menu opens. The entries' handlers hold the
    // delegate weakly: once it is gone they do nothing but the completion controller's calls.
    StatusInputs statusInputs() const;
    QString statusLine() const;
    StatusIcon statusIcon() const;
    std::vector<StatusMenuEntry> menuNeedsUpdate();
    // Seconds from now until 06:00 of the next day, local time.
    double untilTomorrow() const;

    // The open windows' keys.
    const QSet<QString>& windows() const { return windows_; }
    // Whether the one-second permission poll runs.
    bool isWaitingForTrust() const { return trustTimer_.isPending(); }

    // The launch line's form of an engine status.
    static QString describe(const CompletionEngine::Status& status);
    // Whether a program argument is an address (it starts with a scheme and a colon).
    static bool isAddress(const QString& argument);

private:
    void present(WindowKind kind, WindowHost::Content content);
    void watchForTrust();
    void trustTick();
    void scheduleStatusRedraw();
    StatusActions statusActions();

    ShellServices s_;
    QSet<QString> windows_;
    TaskHandle trustTimer_;
    TaskHandle statusRedraw_;
    bool launched_ = false;
    // An update action chosen in the tray waits for its outcome.
    bool awaitingUpdate_ = false;
};

} // namespace moxly

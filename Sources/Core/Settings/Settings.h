#pragma once
// The one store of the user's preferences. Every setting is read from the user defaults once,
// when the store is created, and written back under its own key each time it is set. Setting a
// value fires willChange(), publishes the new value through the setting's own signal (both
// synchronously on the setting thread) and then stores it. Getters may be called from any thread.
#include "Core/Settings/AppRule.h"
#include "Core/Settings/SettingsValues.h"
#include "Core/Settings/Shortcut.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

namespace moxly {

class LoginItem;
class Scheduler;
class UserDefaults;

class Settings : public QObject {
    Q_OBJECT
public:
    struct Environment {
        UserDefaults* defaults = nullptr;         // the application's own domain (required)
        Scheduler* scheduler = nullptr;           // the clock of isPaused (required)
        LoginItem* loginItem = nullptr;           // launching at login (optional)
        std::function<bool()> isISOKeyboard;      // default: the current keyboard layout
        std::function<QString()> fullUserName;    // default: the account's full name
    };

    explicit Settings(Environment environment, QObject* parent = nullptr);
    ~Settings() override;

    // The store over the standard user defaults, created on first use on the main thread.
    static Settings& shared();

    // Keys of the user defaults this store does not hold.
    static const QString debugLoggingKey;       // "debugLogging"
    static const QString migratedKey;           // "migratedFromQuorel"
    static const QString lastRunVersionKey;     // "lastRunVersion"
    static const QString inlinePredictionKey;   // "NSAutomaticInlinePredictionEnabled" (global domain)
    // The defaults of the anytime shortcuts: Ctrl+Alt+C turns completions on or off, and
    // Ctrl+Alt+Space suggests now (no common Linux desktop binds it; Alt+Tab switches windows).
    static constexpr Shortcut defaultToggleShortcut{8, {Shortcut::control, Shortcut::option}};
    static constexpr Shortcut defaultForceShortcut{49, {Shortcut::control, Shortcut::option}};
    // The default of userInstructions for a full user name ("Tobri" when empty).
    static QString defaultUserInstructions(const QString& fullName);

    // MARK: The settings (key = name)
    bool completionsEnabled() const;
    void setCompletionsEnabled(bool v);
    std::optional<QDateTime> pausedUntil() const;
    void setPausedUntil(std::optional<QDateTime> v);
    bool showMenuBarIcon() const;
    void setShowMenuBarIcon(bool v);
    bool showWordCountInMenuBar() const;
    void setShowWordCountInMenuBar(bool v);
    bool hasCompletedOnboarding() const;
    void setHasCompletedOnboarding(bool v);
    CompletionLength length() const;
    void setLength(CompletionLength v);
    bool midLineCompletion() const;
    void setMidLineCompletion(bool v);
    bool suppressOnTypo() const;
    void setSuppressOnTypo(bool v);
    bool wordAcceptIncludesPunctuation() const;
    void setWordAcceptIncludesPunctuation(bool v);
    EscapeBehavior escapeBehavior() const;
    void setEscapeBehavior(EscapeBehavior v);
    bool automaticUpdates() const;
    void setAutomaticUpdates(bool v);
    double debounceMs() const;
    void setDebounceMs(double v);
    FixMode fixMode() const;
    void setFixMode(FixMode v);
    bool grammarFix() const;
    void setGrammarFix(bool v);
    bool learnLocally() const;
    void setLearnLocally(bool v);
    bool useScreenshotContext() const;
    void setUseScreenshotContext(bool v);
    bool onlyOnDemand() const;
    void setOnlyOnDemand(bool v);
    bool enableByDefault() const;
    void setEnableByDefault(bool v);
    QString engine() const;
    // Stores the value; when it differs from the previous one, calls the engine-change handler.
    void setEngine(const QString& v);
    double ghostOpacity() const;
    void setGhostOpacity(double v);
    bool showKeyHint() const;
    void setShowKeyHint(bool v);
    Shortcut acceptWordShortcut() const;
    void setAcceptWordShortcut(Shortcut v);
    Shortcut acceptFullShortcut() const;
    void setAcceptFullShortcut(Shortcut v);
    Shortcut toggleShortcut() const;
    void setToggleShortcut(Shortcut v);
    Shortcut forceShortcut() const;
    void setForceShortcut(Shortcut v);
    bool tabShortcutsEnabled() const;
    void setTabShortcutsEnabled(bool v);
    QString userInstructions() const;
    void setUserInstructions(const QString& v);
    bool useWindowContext() const;
    void setUseWindowContext(bool v);
    bool useClipboard() const;
    void setUseClipboard(bool v);
    AppRules appRules() const;
    void setAppRules(const AppRules& v);
    QSet<QString> disabledDomains() const;
    void setDisabledDomains(const QSet<QString>& v);

    // The shortcuts another program holds, so that their keys never reach this one (found by
    // the event tap; not stored). A shortcut recorded anew is not among them until it is found
    // taken too.
    QList<Shortcut> takenShortcuts() const;
    void setTakenShortcuts(const QList<Shortcut>& v);
    bool isTaken(Shortcut shortcut) const { return takenShortcuts().contains(shortcut); }

    // MARK: Operations
    // pausedUntil is present and later than now.
    bool isPaused() const;
    // The rule's enabled flag; enableByDefault without a rule or identifier.
    bool isEnabled(const std::optional<QString>& bundleID) const;
    // Whether the application has a rule that turns completions on (the user's: the default rules
    // turn them off); enableByDefault does not count.
    bool isEnabledByRule(const QString& bundleID) const;
    // Creates or updates the rule (keeping its name unless empty, and its instructions) and saves.
    void setApp(const QString& bundleID, const QString& name, bool enabled);
    // The rule's instructions trimmed; "" without a rule or identifier.
    QString instructions(const std::optional<QString>& bundleID) const;

    // Whether the login item is enabled (read from the system every time; never stored).
    bool launchAtLogin() const;
    // Fires willChange(), then registers or removes the login item; a failure is only logged.
    void setLaunchAtLogin(bool enabled);

    // Whether the desktop's own inline predictions are on: never, the Linux desktop has none
    // (whatever the global preference "NSAutomaticInlinePredictionEnabled" holds).
    bool systemInlinePredictionEnabled() const;
    // Switches that preference off in the global domain, then fires willChange().
    void disableSystemInlinePrediction();

    // What the user must know about where the settings are kept, one line each: that the stored
    // settings could not be read (naming where their contents are kept) and that the last change
    // could not be saved (naming the file and the reason), and that launching at login could not
    // be switched (with the reason). Empty when none happened.
    QStringList storageProblems() const;

    // Called after engine changes to a different value (the local engine host installs it).
    void setEngineChangedHandler(std::function<void()> handler);

signals:
    // Fired before any setting changes.
    void willChange();
    // storageProblems() changed (after a change was or was not saved).
    void storageProblemsChanged();
    void completionsEnabledChanged(bool value);
    void pausedUntilChanged(std::optional<QDateTime> value);
    void showMenuBarIconChanged(bool value);
    void showWordCountInMenuBarChanged(bool value);
    void hasCompletedOnboardingChanged(bool value);
    void lengthChanged(moxly::CompletionLength value);
    void midLineCompletionChanged(bool value);
    void suppressOnTypoChanged(bool value);
    void wordAcceptIncludesPunctuationChanged(bool value);
    void escapeBehaviorChanged(moxly::EscapeBehavior value);
    void automaticUpdatesChanged(bool value);
    void debounceMsChanged(double value);
    void fixModeChanged(moxly::FixMode value);
    void grammarFixChanged(bool value);
    void learnLocallyChanged(bool value);
    void useScreenshotContextChanged(bool value);
    void onlyOnDemandChanged(bool value);
    void enableByDefaultChanged(bool value);
    void engineChanged(const QString& value);
    void ghostOpacityChanged(double value);
    void showKeyHintChanged(bool value);
    void acceptWordShortcutChanged(moxly::Shortcut value);
    void acceptFullShortcutChanged(moxly::Shortcut value);
    void toggleShortcutChanged(moxly::Shortcut value);
    void forceShortcutChanged(moxly::Shortcut value);
    void tabShortcutsEnabledChanged(bool value);
    void takenShortcutsChanged(const QList<moxly::Shortcut>& value);
    void userInstructionsChanged(const QString& value);
    void useWindowContextChanged(bool value);
    void useClipboardChanged(bool value);
    void appRulesChanged(const moxly::AppRules& value);
    void disabledDomainsChanged(const QSet<QString>& value);

private:
    struct Values {
        bool completionsEnabled = true;
        std::optional<QDateTime> pausedUntil;
        bool showMenuBarIcon = true;
        bool showWordCountInMenuBar = false;
        bool hasCompletedOnboarding = false;
        CompletionLength length = CompletionLength::short_;
        bool midLineCompletion = false;
        bool suppressOnTypo = true;
        bool wordAcceptIncludesPunctuation = true;
        EscapeBehavior escapeBehavior = EscapeBehavior::dismiss;
        bool automaticUpdates = true;
        double debounceMs = 15;
        FixMode fixMode = FixMode::suggest;
        bool grammarFix = true;
        bool learnLocally = true;
        // No desktop asks the user before a program reads the screen: off until the user says yes.
        bool useScreenshotContext = false;
        bool onlyOnDemand = false;
        bool enableByDefault = true;
        QString engine = QStringLiteral("auto");
        double ghostOpacity = 0.5;
        bool showKeyHint = true;
        Shortcut acceptWordShortcut{48};
        Shortcut acceptFullShortcut{50};
        Shortcut toggleShortcut = defaultToggleShortcut;
        Shortcut forceShortcut = defaultForceShortcut;
        bool tabShortcutsEnabled = true;
        QString userInstructions;
        bool useWindowContext = true;
        bool useClipboard = false;
        AppRules appRules;
        QSet<QString> disabledDomains;
    };

    void readAll();
    // Fires willChange(), sets the value, publishes it, then stores it (an invalid stored value
    // removes the key).
    template <typename T, typename Signal>
    void assign(T Values::*member, const T& value, Signal signal, const QString& key, const QVariant& stored);
    template <typename T> T get(T Values::*member) const;
    void store(const QString& key, const QVariant& value);
    // Emits storageProblemsChanged() when storageProblems() changed since the last call.
    void noteStorageProblems();

    Environment env_;
    mutable std::mutex mutex_;
    Values values_;
    std::function<void()> engineChanged_;
    QList<Shortcut> taken_; // main thread
    QStringList lastProblems_; // main thread
    QString loginItemProblem_; // main thread: why the last change of launchAtLogin failed
};

} // namespace moxly

Q_DECLARE_METATYPE(moxly::Shortcut)
Q_DECLARE_METATYPE(moxly::AppRules)

#include "Core/Settings/Settings.h"

#include "Platform/KeyboardLayout.h"
#include "Platform/LoginItem.h"
#include "Platform/UserDefaults.h"
#include "Support/Scheduler.h"

#include <QStringList>
#include <pwd.h>
#include <unistd.h>

namespace moxly {

const QString Settings::debugLoggingKey = QStringLiteral("debugLogging");
const QString Settings::migratedKey = QStringLiteral("migratedFromQuorel");
const QString Settings::lastRunVersionKey = QStringLiteral("lastRunVersion");
const QString Settings::inlinePredictionKey = QStringLiteral("NSAutomaticInlinePredictionEnabled");

namespace {

QString accountFullName()
{
    struct passwd pw;
    struct passwd* result = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &result) != 0 || !result || !pw.pw_gecos)
        return {};
    // The GECOS field's first comma-separated part is the full name.
    return QString::fromLocal8Bit(pw.pw_gecos).section(u',', 0, 0).trimmed();
}

QVariant shortcutData(const Shortcut& s) { return QVariant(s.toJson()); }

} // namespace

QString Settings::defaultUserInstructions(const QString& fullName)
{
    return QStringLiteral("My name is ") + (fullName.isEmpty() ? QStringLiteral("Tobri") : fullName)
        + QStringLiteral(". I usually write in English.\n"
                         "Write in a friendly, professional voice. Keep sentences short, clear and readable.");
}

Settings::Settings(Environment environment, QObject* parent) : QObject(parent), env_(std::move(environment))
{
    Q_ASSERT(env_.defaults && env_.scheduler);
    if (!env_.isISOKeyboard)
        env_.isISOKeyboard = [] {
            auto layout = KeyboardLayout::current();
            return layout && layout->isISO();
        };
    if (!env_.fullUserName)
        env_.fullUserName = accountFullName;
    readAll();
    lastProblems_ = storageProblems();
}

Settings::~Settings() = default;

Settings& Settings::shared()
{
    static LoginItem loginItem;
    static Settings* instance = new Settings(Environment{&UserDefaults::standard(), &QtScheduler::shared(), &loginItem, {}, {}});
    return *instance;
}

void Settings::readAll()
{
    UserDefaults& d = *env_.defaults;
    Values& v = values_;
    auto readBool = [&](const char* key, bool& target) {
        const QString k = QString::fromLatin1(key);
        if (d.contains(k))
            target = d.boolean(k);
    };
    auto readDouble = [&](const char* key, double& target) {
        const QString k = QString::fromLatin1(key);
        if (d.contains(k))
            target = d.number(k);
    };
    auto readShortcut = [&](const char* key) -> std::optional<Shortcut> {
        const auto data = d.data(QString::fromLatin1(key));
        return data ? Shortcut::fromJson(*data) : std::nullopt;
    };
    readBool("completionsEnabled", v.completionsEnabled);
    v.pausedUntil = d.date(QStringLiteral("pausedUntil"));
    readBool("showMenuBarIcon", v.showMenuBarIcon);
    readBool("showWordCountInMenuBar", v.showWordCountInMenuBar);
    readBool("hasCompletedOnboarding", v.hasCompletedOnboarding);
    if (auto s = d.string(QStringLiteral("length")))
        v.length = fromRawValue<CompletionLength>(*s).value_or(v.length);
    readBool("midLineCompletion", v.midLineCompletion);
    readBool("suppressOnTypo", v.suppressOnTypo);
    readBool("wordAcceptIncludesPunctuation", v.wordAcceptIncludesPunctuation);
    if (auto s = d.string(QStringLiteral("escapeBehavior")))
        v.escapeBehavior = fromRawValue<EscapeBehavior>(*s).value_or(v.escapeBehavior);
    readBool("automaticUpdates", v.automaticUpdates);
    readDouble("debounceMs", v.debounceMs);
    if (auto s = d.string(QStringLiteral("fixMode")))
        v.fixMode = fromRawValue<FixMode>(*s).value_or(v.fixMode);
    readBool("grammarFix", v.grammarFix);
    readBool("learnLocally", v.learnLocally);
    readBool("useScreenshotContext", v.useScreenshotContext);
    readBool("onlyOnDemand", v.onlyOnDemand);
    readBool("enableByDefault", v.enableByDefault);
    v.engine = d.string(QStringLiteral("engine")).value_or(QStringLiteral("auto"));
    readDouble("ghostOpacity", v.ghostOpacity);
    readBool("showKeyHint", v.showKeyHint);
    v.acceptWordShortcut = readShortcut("acceptWordShortcut").value_or(Shortcut(48));
    if (auto s = readShortcut("acceptFullShortcut"))
        v.acceptFullShortcut = *s;
    else
        v.acceptFullShortcut = Shortcut(env_.isISOKeyboard() ? 10 : 50);
    v.toggleShortcut = readShortcut("toggleShortcut").value_or(defaultToggleShortcut);
    v.forceShortcut = readShortcut("forceShortcut").value_or(defaultForceShortcut);
    readBool("tabShortcutsEnabled", v.tabShortcutsEnabled);
    if (auto s = d.string(QStringLiteral("userInstructions")))
        v.userInstructions = *s;
    else
        v.userInstructions = defaultUserInstructions(env_.fullUserName());
    readBool("useWindowContext", v.useWindowContext);
    readBool("useClipboard", v.useClipboard);
    std::optional<AppRules> rules;
    if (auto data = d.data(QStringLiteral("appRules")))
        rules = decodeAppRules(*data);
    v.appRules = rules ? *rules : defaultAppRules();
    if (auto domains = d.stringArray(QStringLiteral("disabledDomains")))
        v.disabledDomains = QSet<QString>(domains->begin(), domains->end());
}

template <typename T> T Settings::get(T Values::*member) const
{
    std::lock_guard lock(mutex_);
    return values_.*member;
}

void Settings::store(const QString& key, const QVariant& value)
{
    if (value.isValid())
        env_.defaults->set(key, value);
    else
        env_.defaults->remove(key);
    noteStorageProblems();
}

void Settings::noteStorageProblems()
{
    if (const QStringList problems = storageProblems(); problems != lastProblems_) {
        lastProblems_ = problems;
        emit storageProblemsChanged();
    }
}

QStringList Settings::storageProblems() const
{
    QStringList lines;
    if (const QString read = env_.defaults->readProblem(); !read.isEmpty())
        lines << QStringLiteral("Your settings could not be read, so the defaults are in use: %1.").arg(read);
    if (const QString save = env_.defaults->saveProblem(); !save.isEmpty())
        lines << QStringLiteral("Changes to your settings are not saved: %1.").arg(save);
    if (!loginItemProblem_.isEmpty())
        lines << QStringLiteral("Launch at login could not be changed: %1.").arg(loginItemProblem_);
    return lines;
}

template <typename T, typename Signal>
void Settings::assign(T Values::*member, const T& value, Signal signal, const QString& key, const QVariant& stored)
{
    emit willChange();
    {
        std::lock_guard lock(mutex_);
        values_.*member = value;
    }
    emit(this->*signal)(value);
    store(key, stored);
}

#define MOXLY_BOOL_SETTING(name, setter)                                                        \
    bool Settings::name() const { return get(&Values::name); }                                  \
    void Settings::setter(bool v) { assign(&Values::name, v, &Settings::name##Changed, QStringLiteral(#name), QVariant(v)); }

MOXLY_BOOL_SETTING(completionsEnabled, setCompletionsEnabled)
MOXLY_BOOL_SETTING(showMenuBarIcon, setShowMenuBarIcon)
MOXLY_BOOL_SETTING(showWordCountInMenuBar, setShowWordCountInMenuBar)
MOXLY_BOOL_SETTING(hasCompletedOnboarding, setHasCompletedOnboarding)
MOXLY_BOOL_SETTING(midLineCompletion, setMidLineCompletion)
MOXLY_BOOL_SETTING(suppressOnTypo, setSuppressOnTypo)
MOXLY_BOOL_SETTING(wordAcceptIncludesPunctuation, setWordAcceptIncludesPunctuation)
MOXLY_BOOL_SETTING(automaticUpdates, setAutomaticUpdates)
MOXLY_BOOL_SETTING(grammarFix, setGrammarFix)
MOXLY_BOOL_SETTING(learnLocally, setLearnLocally)
MOXLY_BOOL_SETTING(useScreenshotContext, setUseScreenshotContext)
MOXLY_BOOL_SETTING(onlyOnDemand, setOnlyOnDemand)
MOXLY_BOOL_SETTING(enableByDefault, setEnableByDefault)
MOXLY_BOOL_SETTING(showKeyHint, setShowKeyHint)
MOXLY_BOOL_SETTING(tabShortcutsEnabled, setTabShortcutsEnabled)
MOXLY_BOOL_SETTING(useWindowContext, setUseWindowContext)
MOXLY_BOOL_SETTING(useClipboard, setUseClipboard)
#undef MOXLY_BOOL_SETTING

#define MOXLY_SETTING(type, name, setter, stored)                                               \
    type Settings::name() const { return get(&Values::name); }                                  \
    void Settings::setter(type v) { assign(&Values::name, v, &Settings::name##Changed, QStringLiteral(#name), stored); }

MOXLY_SETTING(double, debounceMs, setDebounceMs, QVariant(v))
MOXLY_SETTING(double, ghostOpacity, setGhostOpacity, QVariant(v))
MOXLY_SETTING(CompletionLength, length, setLength, QVariant(rawValue(v)))
MOXLY_SETTING(EscapeBehavior, escapeBehavior, setEscapeBehavior, QVariant(rawValue(v)))
MOXLY_SETTING(FixMode, fixMode, setFixMode, QVariant(rawValue(v)))
MOXLY_SETTING(Shortcut, acceptWordShortcut, setAcceptWordShortcut, shortcutData(v))
MOXLY_SETTING(Shortcut, acceptFullShortcut, setAcceptFullShortcut, shortcutData(v))
MOXLY_SETTING(Shortcut, toggleShortcut, setToggleShortcut, shortcutData(v))
MOXLY_SETTING(Shortcut, forceShortcut, setForceShortcut, shortcutData(v))
MOXLY_SETTING(std::optional<QDateTime>, pausedUntil, setPausedUntil, v ? QVariant(*v) : QVariant())
#undef MOXLY_SETTING

QList<Shortcut> Settings::takenShortcuts() const { return taken_; }

void Settings::setTakenShortcuts(const QList<Shortcut>& v)
{
    if (v == taken_)
        return;
    taken_ = v;
    emit takenShortcutsChanged(v);
}

QString Settings::userInstructions() const { return get(&Values::userInstructions); }
void Settings::setUserInstructions(const QString& v)
{
    assign(&Values::userInstructions, v, &Settings::userInstructionsChanged, QStringLiteral("userInstructions"), QVariant(v));
}

AppRules Settings::appRules() const { return get(&Values::appRules); }
void Settings::setAppRules(const AppRules& v)
{
    assign(&Values::appRules, v, &Settings::appRulesChanged, QStringLiteral("appRules"), QVariant(encodeAppRules(v)));
}

QSet<QString> Settings::disabledDomains() const { return get(&Values::disabledDomains); }
void Settings::setDisabledDomains(const QSet<QString>& v)
{
    QStringList list(v.begin(), v.end());
    list.sort();
    assign(&Values::disabledDomains, v, &Settings::disabledDomainsChanged, QStringLiteral("disabledDomains"), QVariant(list));
}

QString Settings::engine() const { return get(&Values::engine); }
void Settings::setEngine(const QString& v)
{
    const QString before = engine();
    assign(&Values::engine, v, &Settings::engineChanged, QStringLiteral("engine"), QVariant(v));
    if (before == v)
        return;
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        handler = engineChanged_;
    }
    if (handler)
        handler();
}

void Settings::setEngineChangedHandler(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    engineChanged_ = std::move(handler);
}

bool Settings::isPaused() const
{
    const auto until = pausedUntil();
    return until && *until > env_.scheduler->currentDateTime();
}

bool Settings::isEnabled(const std::optional<QString>& bundleID) const
{
    std::lock_guard lock(mutex_);
    if (bundleID) {
        auto it = values_.appRules.constFind(*bundleID);
        if (it != values_.appRules.cend())
            return it->enabled;
    }
    return values_.enableByDefault;
}

bool Settings::isEnabledByRule(const QString& bundleID) const
{
    std::lock_guard lock(mutex_);
    const auto it = values_.appRules.constFind(bundleID);
    return it != values_.appRules.cend() && it->enabled;
}

void Settings::setApp(const QString& bundleID, const QString& name, bool enabled)
{
    AppRules rules = appRules();
    AppRule rule{bundleID, name, enabled, QString()};
    auto it = rules.constFind(bundleID);
    if (it != rules.cend()) {
        rule.bundleID = it->bundleID;
        rule.name = it->name.isEmpty() ? name : it->name;
        rule.instructions = it->instructions;
    }
    rules.insert(bundleID, rule);
    setAppRules(rules);
}

QString Settings::instructions(const std::optional<QString>& bundleID) const
{
    if (!bundleID)
        return {};
    std::lock_guard lock(mutex_);
    auto it = values_.appRules.constFind(*bundleID);
    return it == values_.appRules.cend() ? QString() : it->instructions.trimmed();
}

bool Settings::launchAtLogin() const
{
    return env_.loginItem && env_.loginItem->isEnabled();
}

void Settings::setLaunchAtLogin(bool enabled)
{
    emit willChange();
    if (!env_.loginItem)
        return;
    QString error;
    if (!env_.loginItem->setEnabled(enabled, &error))
        qWarning("Moxly: launch at login failed: %s", qPrintable(error));
    loginItemProblem_ = error;
    noteStorageProblems();
}

bool Settings::systemInlinePredictionEnabled() const { return false; }

void Settings::disableSystemInlinePrediction()
{
    env_.defaults->setInDomain(UserDefaults::globalDomain, inlinePredictionKey, false);
    emit willChange();
}

} // namespace moxly

#include "Core/Settings/Settings.h"
#include "Platform/LoginItem.h"
#include "Platform/UserDefaults.h"
#include "Support/Scheduler.h"
#include "TestSupport/TempDir.h"

#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace moxly;

namespace {

struct Fixture {
    InMemoryUserDefaults defaults;
    VirtualScheduler clock;
    test::TempDir autostart;
    LoginItem login{autostart.path(), QStringLiteral("/opt/moxly/bin/moxly")};
    bool iso = false;
    QString fullName = QStringLiteral("Ada Lovelace");

    std::unique_ptr<Settings> make()
    {
        return std::make_unique<Settings>(Settings::Environment{&defaults, &clock, &login, [this] { return iso; },
                                                                [this] { return fullName; }});
    }
    QByteArray data(const char* json) { return QByteArray(json); }
};

} // namespace

TEST(Settings, EmptyDefaultsGiveTheTableAndWriteNothing)
{
    Fixture f;
    auto s = f.make();
    EXPECT_TRUE(s->completionsEnabled());
    EXPECT_FALSE(s->pausedUntil().has_value());
    EXPECT_TRUE(s->showMenuBarIcon());
    EXPECT_FALSE(s->showWordCountInMenuBar());
    EXPECT_FALSE(s->hasCompletedOnboarding());
    EXPECT_EQ(s->length(), CompletionLength::short_);
    EXPECT_FALSE(s->midLineCompletion());
    EXPECT_TRUE(s->suppressOnTypo());
    EXPECT_TRUE(s->wordAcceptIncludesPunctuation());
    EXPECT_EQ(s->escapeBehavior(), EscapeBehavior::dismiss);
    EXPECT_TRUE(s->automaticUpdates());
    EXPECT_EQ(s->debounceMs(), 15);
    EXPECT_EQ(s->fixMode(), FixMode::suggest);
    EXPECT_TRUE(s->grammarFix());
    EXPECT_TRUE(s->learnLocally());
    // No desktop asks before a program reads the screen: reading it waits for the user's yes.
    EXPECT_FALSE(s->useScreenshotContext());
    EXPECT_FALSE(s->onlyOnDemand());
    EXPECT_TRUE(s->enableByDefault());
    EXPECT_EQ(s->engine(), QStringLiteral("auto"));
    EXPECT_EQ(s->ghostOpacity(), 0.5);
    EXPECT_TRUE(s->showKeyHint());
    EXPECT_EQ(s->acceptWordShortcut(), Shortcut(48));
    EXPECT_EQ(s->acceptFullShortcut(), Shortcut(50));
    EXPECT_EQ(s->toggleShortcut(), Shortcut(8, {Shortcut::control, Shortcut::option}));
    // Alt+Tab switches windows on every common Linux desktop: Control-Alt-Space instead.
    EXPECT_EQ(s->forceShortcut(), Shortcut(49, {Shortcut::control, Shortcut::option}));
    EXPECT_TRUE(s->tabShortcutsEnabled());
    EXPECT_EQ(s->userInstructions(),
              QStringLiteral("My name is Ada Lovelace. I usually write in English.\n"
                             "Write in a friendly, professional voice. Keep sentences short, clear and readable."));
    EXPECT_TRUE(s->useWindowContext());
    EXPECT_FALSE(s->useClipboard());
    EXPECT_EQ(s->appRules(), defaultAppRules());
    EXPECT_EQ(s->appRules().size(), 29);
    EXPECT_TRUE(s->disabledDomains().isEmpty());
    EXPECT_FALSE(f.defaults.persistentDomain(UserDefaults::applicationDomain).has_value());
}

TEST(Settings, StoredValuesAndTheirFallbacks)
{
    Fixture f;
    f.defaults.set(QStringLiteral("completionsEnabled"), false);
    f.defaults.set(QStringLiteral("suppressOnTypo"), 0);
    f.defaults.set(QStringLiteral("useClipboard"), QStringLiteral("YES"));
    f.defaults.set(QStringLiteral("useScreenshotContext"), true);
    f.defaults.set(QStringLiteral("debounceMs"), 40);
    f.defaults.set(QStringLiteral("ghostOpacity"), QStringLiteral("0.75"));
    f.defaults.set(QStringLiteral("length"), QStringLiteral("tiny"));
    f.defaults.set(QStringLiteral("escapeBehavior"), QStringLiteral("ignore"));
    f.defaults.set(QStringLiteral("fixMode"), QStringLiteral("Auto"));
    f.defaults.set(QStringLiteral("pausedUntil"), QStringLiteral("tomorrow"));
    f.defaults.set(QStringLiteral("engine"), QStringLiteral("mox-fast"));
    f.defaults.set(QStringLiteral("toggleShortcut"), QByteArray(R"({"keyCode": 48})"));
    f.defaults.set(QStringLiteral("forceShortcut"), QByteArray(R"({"keyCode": 49, "modifiers": 1})"));
    f.defaults.set(QStringLiteral("acceptWordShortcut"), QStringLiteral(R"({"keyCode": 49, "modifiers": 1})"));
    f.defaults.set(QStringLiteral("disabledDomains"), QVariantList{QStringLiteral("a.com"), 3});
    f.defaults.set(QStringLiteral("userInstructions"), QString());
    auto s = f.make();
    EXPECT_FALSE(s->completionsEnabled());
    EXPECT_FALSE(s->suppressOnTypo());
    EXPECT_TRUE(s->useClipboard());
    EXPECT_TRUE(s->useScreenshotContext()) << "a stored choice outlives the default";
    EXPECT_EQ(s->debounceMs(), 40);
    EXPECT_EQ(s->ghostOpacity(), 0.75);
    EXPECT_EQ(s->length(), CompletionLength::short_);
    EXPECT_EQ(s->escapeBehavior(), EscapeBehavior::dismiss);
    EXPECT_EQ(s->fixMode(), FixMode::suggest);
    EXPECT_FALSE(s->pausedUntil().has_value());
    EXPECT_EQ(s->engine(), QStringLiteral("mox-fast"));
    EXPECT_EQ(s->toggleShortcut(), Shortcut(8, {Shortcut::control, Shortcut::option}));
    EXPECT_EQ(s->forceShortcut(), Shortcut(49, {Shortcut::command}));
    EXPECT_EQ(s->acceptWordShortcut(), Shortcut(48)); // a string is not data
    EXPECT_TRUE(s->disabledDomains().isEmpty());
    EXPECT_EQ(s->userInstructions(), QString());
    // The undecodable shortcut stays stored until it is set again.
    EXPECT_EQ(f.defaults.data(QStringLiteral("toggleShortcut")), QByteArray(R"({"keyCode": 48})"));
}

TEST(Settings, EnumerationsMatchRawValuesExactly)
{
    for (CompletionLength v : allCases<CompletionLength>()) {
        Fixture f;
        f.defaults.set(QStringLiteral("length"), rawValue(v));
        EXPECT_EQ(f.make()->length(), v);
    }
    for (FixMode v : allCases<FixMode>()) {
        Fixture f;
        f.defaults.set(QStringLiteral("fixMode"), rawValue(v));
        EXPECT_EQ(f.make()->fixMode(), v);
    }
    for (EscapeBehavior v : allCases<EscapeBehavior>()) {
        Fixture f;
        f.defaults.set(QStringLiteral("escapeBehavior"), rawValue(v));
        EXPECT_EQ(f.make()->escapeBehavior(), v);
    }
    EXPECT_EQ(rawValue(CompletionLength::long_), QStringLiteral("long"));
    EXPECT_EQ(rawValue(FixMode::auto_), QStringLiteral("auto"));
    EXPECT_FALSE(fromRawValue<EscapeBehavior>(QStringLiteral("Dismiss")).has_value());
}

TEST(Settings, AcceptFullDefaultFollowsTheKeyboardShapeAndNameDefaultsToTobri)
{
    Fixture f;
    f.iso = true;
    f.fullName = QString();
    auto s = f.make();
    EXPECT_EQ(s->acceptFullShortcut(), Shortcut(10));
    EXPECT_TRUE(s->userInstructions().startsWith(QStringLiteral("My name is Tobri. I usually write in English.\n")));
}

TEST(Settings, AppRulesDecodeRuleByRule)
{
    const char* good = R"("com.apple.Mail": {"bundleID": "com.apple.Mail", "name": "Mail", "enabled": false, "instructions": "formal"})";
    struct Case { QVariant stored; int count; bool hasDefaults; bool hasMail; };
    const Case cases[] = {
        {QVariant(), int(defaultDisabledApps().size()), true, false},
        {QVariant(QByteArray("{}")), 0, false, false},
        {QVariant(QByteArray("not json")), int(defaultDisabledApps().size()), true, false},
        {QVariant(QByteArray("[]")), int(defaultDisabledApps().size()), true, false},
        {QVariant(QByteArray("{") + good + "}"), 1, false, true},
        // A rule without instructions, one with a string for enabled, one not an object: only they go.
        {QVariant(QByteArray("{") + good + R"(, "a": {"bundleID": "a", "name": "A", "enabled": true},
            "b": {"bundleID": "b", "name": "B", "enabled": "yes", "instructions": ""}, "c": 3)" + QByteArray("}")), 1, false, true},
        {QVariant(QByteArray(R"({"a": {"bundleID": "a", "name": "A", "enabled": true}})")), 0, false, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (c.stored.isValid())
            f.defaults.set(QStringLiteral("appRules"), c.stored);
        auto s = f.make();
        const AppRules rules = s->appRules();
        EXPECT_EQ(rules.size(), c.count) << c.stored.toByteArray().constData();
        EXPECT_EQ(rules.contains(QStringLiteral("org.gnome.Terminal")), c.hasDefaults);
        EXPECT_EQ(rules.contains(QStringLiteral("com.apple.Mail")), c.hasMail);
        if (c.hasMail) {
            EXPECT_EQ(rules.value(QStringLiteral("com.apple.Mail")),
                      (AppRule{QStringLiteral("com.apple.Mail"), QStringLiteral("Mail"), false, QStringLiteral("formal")}));
        }
    }
}

TEST(Settings, DefaultRulesAreLinuxApplicationsOneRowEach)
{
    QSet<QString> names;
    for (const auto& [id, name] : defaultDisabledApps()) {
        EXPECT_FALSE(names.contains(name)) << name.toStdString() << " twice";
        names.insert(name);
        // What the desktop layer can give: no bundle identifiers of the Mac's applications.
        EXPECT_FALSE(id.startsWith(QLatin1String("com.apple.")) || id.startsWith(QLatin1String("com.googlecode."))
                     || id.startsWith(QLatin1String("com.microsoft.")) || id.startsWith(QLatin1String("com.agilebits.")))
            << id.toStdString();
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Terminal")));
    EXPECT_TRUE(names.contains(QStringLiteral("KeePassXC")));
    // The common terminals, by what their windows announce (Debian's packages: no application id,
    // so GTK's class of the program's name; QTerminal's desktop file; Ptyxis's GTK application id).
    const AppRules rules = defaultAppRules();
    for (const char* id : {"org.gnome.Ptyxis", "Mate-terminal", "Terminator", "Guake", "Tilda", "Lxterminal", "qterminal"})
        EXPECT_TRUE(rules.contains(QString::fromUtf8(id)) && !rules.value(QString::fromUtf8(id)).enabled) << id;
}

TEST(Settings, EnabledAppsAndInstructions)
{
    Fixture f;
    auto s = f.make();
    EXPECT_FALSE(s->isEnabled(QStringLiteral("org.gnome.Terminal")));
    EXPECT_TRUE(s->isEnabled(std::nullopt));
    EXPECT_TRUE(s->isEnabled(QStringLiteral("org.example.Editor")));
    s->setEnableByDefault(false);
    EXPECT_FALSE(s->isEnabled(std::nullopt));

    QSignalSpy rulesChanged(s.get(), &Settings::appRulesChanged);
    s->setApp(QStringLiteral("com.apple.Mail"), QStringLiteral("Mail"), true);
    s->setApp(QStringLiteral("com.apple.Mail"), QStringLiteral("Post"), false);
    EXPECT_EQ(rulesChanged.count(), 2);
    EXPECT_EQ(s->appRules().value(QStringLiteral("com.apple.Mail")),
              (AppRule{QStringLiteral("com.apple.Mail"), QStringLiteral("Mail"), false, QString()}));

    AppRules rules = s->appRules();
    rules[QStringLiteral("x.y")] = AppRule{QStringLiteral("x.y"), QString(), true, QStringLiteral("  casual, lowercase \n")};
    s->setAppRules(rules);
    s->setApp(QStringLiteral("x.y"), QStringLiteral("XY"), false);
    EXPECT_EQ(s->appRules().value(QStringLiteral("x.y")).name, QStringLiteral("XY"));
    EXPECT_EQ(s->instructions(QStringLiteral("x.y")), QStringLiteral("casual, lowercase"));
    EXPECT_EQ(s->instructions(QStringLiteral("none")), QString());
    EXPECT_EQ(s->instructions(std::nullopt), QString());

    // What was saved reads back the same in a new store.
    auto again = f.make();
    EXPECT_EQ(again->appRules(), s->appRules());
    EXPECT_FALSE(again->enableByDefault());
}

TEST(Settings, SettersPublishThenStore)
{
    Fixture f;
    auto s = f.make();
    QSignalSpy will(s.get(), &Settings::willChange);
    QStringList order;
    QObject::connect(s.get(), &Settings::willChange, [&] { order << QStringLiteral("will"); });
    QObject::connect(s.get(), &Settings::lengthChanged, [&](CompletionLength v) {
        order << QStringLiteral("changed");
        // Published before it is written.
        EXPECT_FALSE(f.defaults.contains(QStringLiteral("length")));
        EXPECT_EQ(v, CompletionLength::long_);
    });
    s->setLength(CompletionLength::long_);
    EXPECT_EQ(order, (QStringList{QStringLiteral("will"), QStringLiteral("changed")}));
    EXPECT_EQ(f.defaults.string(QStringLiteral("length")), QStringLiteral("long"));

    s->setHasCompletedOnboarding(true);
    s->setGhostOpacity(0.3);
    s->setFixMode(FixMode::auto_);
    s->setToggleShortcut(Shortcut(40, {Shortcut::command}));
    s->setDisabledDomains({QStringLiteral("b.com"), QStringLiteral("a.com")});
    EXPECT_EQ(will.count(), 6);
    EXPECT_EQ(f.defaults.object(QStringLiteral("hasCompletedOnboarding")), QVariant(true));
    EXPECT_EQ(f.defaults.number(QStringLiteral("ghostOpacity")), 0.3);
    EXPECT_EQ(f.defaults.string(QStringLiteral("fixMode")), QStringLiteral("auto"));
    EXPECT_EQ(f.defaults.data(QStringLiteral("toggleShortcut")), QByteArray(R"({"keyCode":40,"modifiers":1})"));
    EXPECT_EQ(f.defaults.stringArray(QStringLiteral("disabledDomains")), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));

    auto again = f.make();
    EXPECT_EQ(again->toggleShortcut(), Shortcut(40, {Shortcut::command}));
    EXPECT_EQ(again->disabledDomains(), (QSet<QString>{QStringLiteral("a.com"), QStringLiteral("b.com")}));
    EXPECT_EQ(again->length(), CompletionLength::long_);
}

TEST(Settings, EngineChangeCallsTheHostOnlyOnADifferentValue)
{
    Fixture f;
    auto s = f.make();
    int calls = 0;
    s->setEngineChangedHandler([&] { ++calls; });
    s->setEngine(QStringLiteral("auto"));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(f.defaults.string(QStringLiteral("engine")), QStringLiteral("auto"));
    s->setEngine(QStringLiteral("apple"));
    EXPECT_EQ(calls, 1);
    s->setEngine(QStringLiteral("apple"));
    EXPECT_EQ(calls, 1);
}

TEST(Settings, PauseFollowsTheClock)
{
    Fixture f;
    auto s = f.make();
    const QDateTime now = f.clock.currentDateTime();
    s->setPausedUntil(now.addSecs(-60));
    EXPECT_FALSE(s->isPaused());
    s->setPausedUntil(now.addSecs(60));
    EXPECT_TRUE(s->isPaused());
    EXPECT_EQ(f.make()->pausedUntil(), now.addSecs(60));
    f.clock.advance(61000);
    EXPECT_FALSE(s->isPaused());
    s->setPausedUntil(std::nullopt);
    EXPECT_FALSE(f.defaults.contains(QStringLiteral("pausedUntil")));
}

TEST(Settings, SystemInlinePredictionsAreOffOnLinux)
{
    // The desktop has none: off when nothing is stored, and whatever the preference says.
    for (const QVariant& stored : {QVariant(), QVariant(true), QVariant(1), QVariant(QStringLiteral("YES"))}) {
        Fixture f;
        if (stored.isValid())
            f.defaults.setInDomain(UserDefaults::globalDomain, Settings::inlinePredictionKey, stored);
        EXPECT_FALSE(f.make()->systemInlinePredictionEnabled()) << stored.toString().toStdString();
    }
    Fixture f;
    auto s = f.make();
    QSignalSpy will(s.get(), &Settings::willChange);
    s->disableSystemInlinePrediction();
    EXPECT_EQ(will.count(), 1);
    EXPECT_EQ(f.defaults.objectInDomain(UserDefaults::globalDomain, Settings::inlinePredictionKey), QVariant(false));
    EXPECT_FALSE(f.defaults.persistentDomain(UserDefaults::applicationDomain).has_value());
}

TEST(Settings, LaunchAtLoginUsesTheAutostartEntry)
{
    Fixture f;
    auto s = f.make();
    QSignalSpy will(s.get(), &Settings::willChange);
    EXPECT_FALSE(s->launchAtLogin());
    s->setLaunchAtLogin(true);
    EXPECT_TRUE(s->launchAtLogin());
    EXPECT_TRUE(QFile::exists(f.autostart.file(QStringLiteral("moxly.desktop"))));
    s->setLaunchAtLogin(false);
    EXPECT_FALSE(s->launchAtLogin());
    EXPECT_EQ(will.count(), 2);
    EXPECT_FALSE(f.defaults.persistentDomain(UserDefaults::applicationDomain).has_value());
}

TEST(Settings, ReadsFromOtherThreadsWhileTheMainThreadWrites)
{
    Fixture f;
    auto s = f.make();
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            (void)s->engine();
            (void)s->isEnabled(QStringLiteral("org.gnome.Terminal"));
            (void)s->userInstructions();
        }
    });
    for (int i = 0; i < 50; ++i) {
        s->setEngine(i % 2 ? QStringLiteral("apple") : QStringLiteral("auto"));
        s->setApp(QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"), i % 2);
        s->setUserInstructions(QString::number(i));
    }
    stop = true;
    reader.join();
    EXPECT_EQ(s->userInstructions(), QStringLiteral("49"));
}

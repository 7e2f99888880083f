// Which keys the program takes from the applications, on the private desktop session: with
// nothing shown, Tab and Escape reach a GTK editor straight away (the editor's window never sees
// itself deactivated by a grab); with a ghost shown, a held Tab accepts and Escape dismisses as
// before, and a Tab still held when the last word is accepted types no tabs. A shortcut that
// another client grabbed first is reported: in the debug log and on the Shortcuts pane, until it
// is free again. The key that records a shortcut acts as no shortcut, old or new.
#include "Core/Field/KeyTap.h"
#include "Core/Settings/Settings.h"
#include "Platform/Linux/AtspiLoop.h"
#include "Platform/Linux/EventsX11.h"
#include "Platform/Linux/X11Display.h"
#include "Platform/UserDefaults.h"
#include "ProgramFixtures.h"
#include "Support/Scheduler.h"
#include "TestSupport/QtPrinters.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "UI/Gallery/FakeSeams.h"
#include "UI/Settings/ShortcutsPane.h"
#include "UI/ShortcutRecorder.h"
#include "UI/Support/UiProbe.h"
#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <thread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <atspi/atspi.h>
// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace moxly;
using moxly::test::DesktopSession;
using moxly::test::overlaysOf;

namespace {

constexpr uint16_t kTab = 48;
constexpr uint16_t kEscape = 53;

// The window:deactivate events of one process and its inserted text, as the accessibility bus
// delivers them (in the order the application sent them).
class BusWatch {
public:
    explicit BusWatch(qint64 pid) : pid_(pid)
    {
        AtspiLoop::shared().call([this] {
            listener_ = atspi_event_listener_new(&BusWatch::onEvent, this, nullptr);
            atspi_event_listener_register(listener_, "window:deactivate", nullptr);
            atspi_event_listener_register(listener_, "object:text-changed:insert", nullptr);
        });
    }
    ~BusWatch()
    {
        AtspiLoop::shared().call([this] {
            atspi_event_listener_deregister(listener_, "window:deactivate", nullptr);
            atspi_event_listener_deregister(listener_, "object:text-changed:insert", nullptr);
            g_object_unref(listener_);
        });
    }

    int deactivations() const { return deactivations_; }
    QString inserted() const
    {
        std::lock_guard lock(mutex_);
        return inserted_;
    }

private:
    static void onEvent(AtspiEvent* event, void* data)
    {
        auto* self = static_cast<BusWatch*>(data);
        if (!event->source || qint64(atspi_accessible_get_process_id(event->source, nullptr)) != self->pid_)
            return;
        if (QByteArray(event->type).startsWith("window:deactivate")) {
            ++self->deactivations_;
        } else if (G_VALUE_HOLDS_STRING(&event->any_data)) {
            std::lock_guard lock(self->mutex_);
            self->inserted_ += QString::fromUtf8(g_value_get_string(&event->any_data));
        }
    }

    const qint64 pid_;
    AtspiEventListener* listener_ = nullptr;
    std::atomic<int> deactivations_{0};
    mutable std::mutex mutex_;
    QString inserted_;
};

// Another program's passive grab of a key on the root window, on a connection of its own.
class OtherClientGrab {
public:
    OtherClientGrab(KeySym keysym, unsigned modifiers) : x_(X11Display::open()), modifiers_(modifiers)
    {
        X11Display::Lock lock(*x_);
        keycode_ = XKeysymToKeycode(x_->raw(), keysym);
        XGrabKey(x_->raw(), keycode_, modifiers_, x_->root(), False, GrabModeAsync, GrabModeAsync);
        failed_ = lock.failed();
    }
    ~OtherClientGrab() { release(); }
    bool held() const { return !failed_ && x_; }
    void release()
    {
        if (!x_)
            return;
        X11Display::Lock lock(*x_);
        XUngrabKey(x_->raw(), keycode_, modifiers_, x_->root());
        XSync(x_->raw(), False);
    }

private:
    std::unique_ptr<X11Display> x_;
    unsigned modifiers_;
    int keycode_ = 0;
    bool failed_ = true;
};

class KeyGrabsInTheEditorTest : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        useTarget("mousepad");
    }
    void TearDown() override
    {
        if (!IsSkipped())
            session().setAutoRepeat(660, 40);
        ProgramTest::TearDown();
    }
};

class ShortcutTakenTest : public test::DesktopSessionTest {};
class ShortcutRecordingTest : public test::DesktopSessionTest {};

} // namespace

TEST_F(KeyGrabsInTheEditorTest, TabAndEscapeReachTheEditorUntouchedWhileNothingIsShown)
{
    // Suggest now's default is held by another program already: the program says so.
    OtherClientGrab other(XK_space, ControlMask | Mod1Mask);
    ASSERT_TRUE(other.held());
    startProgram();
    const AXElement editor = target_->openEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return log().contains(QStringLiteral("shortcut Ctrl+Alt+Space is taken by another program")); }))
        << output();

    // A ghost shown: Escape dismisses it, a held Tab takes a word at a time (repeats come soon, so
    // that the longer holds repeat), and the Tab still held when the last word is taken (and the
    // ghost hides) types no tab.
    session().setAutoRepeat(250, 30);
    BusWatch shownBus(target_->pid());
    session().typeLikeAPerson(QStringLiteral("Remember"));
    ASSERT_TRUE(ghostAfter(editor, QStringLiteral("Remember"))) << test::textOf(editor).toStdString() << output();
    session().holdKey(kEscape, 70);
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return overlaysOf(*x_, program_.processId()).empty(); })) << output();
    session().typeLikeAPerson(QStringLiteral(" to buy "));
    ASSERT_TRUE(ghostAfter(editor, QStringLiteral("Remember to buy "))) << output();
    session().holdKey(kTab, 30);
    ASSERT_EQ(textBecomes(editor, QStringLiteral("Remember to buy milk ")), QStringLiteral("Remember to buy milk ")) << output();
    ASSERT_TRUE(ghostAfter(editor, QStringLiteral("Remember to buy milk "))) << output();
    session().holdKey(kTab, 150);
    ASSERT_EQ(textBecomes(editor, QStringLiteral("Remember to buy milk and ")), QStringLiteral("Remember to buy milk and "))
        << output();
    ASSERT_TRUE(ghostAfter(editor, QStringLiteral("Remember to buy milk and "))) << output();
    session().holdKey(kTab, 400);
    session().typeLikeAPerson(QStringLiteral("q"));
    ASSERT_EQ(textBecomes(editor, QStringLiteral("Remember to buy milk and eggs.q")), QStringLiteral("Remember to buy milk and eggs.q"))
        << output();

    // Nothing shown (once the program has decided about the letter; a ghost after it is dismissed
    // first): Escape and Tab go to the editor as they are pressed, the tab into the text, and its
    // window never hears of a grab.
    EXPECT_TRUE(DesktopSession::waitUntil([&] {
        const QString log = this->log();
        const qsizetype snap = log.lastIndexOf(QStringLiteral("eggs.q\""));
        return snap >= 0 && log.indexOf(QStringLiteral(" gen "), snap) > snap;
    })) << output();
    if (!overlaysOf(*x_, program_.processId()).empty()) {
        session().holdKey(kEscape, 70);
        ASSERT_TRUE(DesktopSession::waitUntil([&] { return overlaysOf(*x_, program_.processId()).empty(); })) << output();
    }
    // (The watch hears what a grabbed press does to the editor's window.)
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return shownBus.deactivations() > 0; }));
    BusWatch bus(target_->pid());
    session().holdKey(kEscape, 60);
    ASSERT_TRUE(overlaysOf(*x_, program_.processId()).empty());
    session().holdKey(kTab, 60);
    // A letter after them: once the bus brings its insertion, everything the editor said about
    // the two presses has come too.
    session().typeLikeAPerson(QStringLiteral("z"));
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return bus.inserted().endsWith(QStringLiteral("z")); }))
        << bus.inserted().toStdString();
    EXPECT_EQ(bus.inserted(), QStringLiteral("\tz"));
    EXPECT_EQ(test::textOf(editor), QStringLiteral("Remember to buy milk and eggs.q\tz"));
    EXPECT_EQ(bus.deactivations(), 0);
    ASSERT_EQ(endProgram(), 0) << output();
}

TEST_F(ShortcutTakenTest, AShortcutAnotherProgramHoldsIsMarkedTakenUntilItIsFree)
{
    test::UiScope ui;
    SettingsGalleryServices fake;
    Settings& settings = fake.base.settings();
    VirtualScheduler clock;
    EventsX11 events([] { return true; }, [] { return false; });
    KeyTap tap(events, &clock);
    tap.onTakenKeysChanged = [&](const QList<KeyChord>& taken) {
        QList<Shortcut> shortcuts;
        for (const KeyChord& chord : taken)
            shortcuts << Shortcut::of(chord);
        settings.setTakenShortcuts(shortcuts);
    };
    // Suggest now on Control-Alt-Space, which another client grabbed first.
    auto other = std::make_unique<OtherClientGrab>(XK_space, ControlMask | Mod1Mask);
    ASSERT_TRUE(other->held());
    const Shortcut force(49, {Shortcut::control, Shortcut::option});
    settings.setForceShortcut(force);
    tap.setSwallowableKeys({settings.toggleShortcut().chord(), force.chord()}, {Shortcut(48).chord()});
    ASSERT_TRUE(tap.start());
    EXPECT_EQ(tap.takenKeys(), QList<KeyChord>{force.chord()});

    ShortcutsPane pane(fake.services);
    test::grab(pane, {676, 1000});
    const auto forceSubtitle = [&] { return pane.recorderRows()[3]->subtitleLabel()->text(); };
    EXPECT_EQ(forceSubtitle(), ShortcutsPane::takenText);
    EXPECT_NE(pane.recorderRows()[2]->subtitleLabel()->text(), ShortcutsPane::takenText);

    // Once the other program lets it go, the next try takes it.
    other.reset();
    clock.advance(KeyTap::retryTakenMs);
    EXPECT_TRUE(tap.takenKeys().isEmpty());
    test::grab(pane, {676, 1000});
    EXPECT_NE(forceSubtitle(), ShortcutsPane::takenText);

    // Let go (another shortcut for a moment), taken by the other program again, then recorded
    // anew: the new shortcut is not marked.
    tap.setSwallowableKeys({settings.toggleShortcut().chord()}, {Shortcut(48).chord()});
    other = std::make_unique<OtherClientGrab>(XK_space, ControlMask | Mod1Mask);
    ASSERT_TRUE(other->held());
    tap.setSwallowableKeys({settings.toggleShortcut().chord(), force.chord()}, {Shortcut(48).chord()});
    test::grab(pane, {676, 1000});
    EXPECT_EQ(forceSubtitle(), ShortcutsPane::takenText);
    const Shortcut other2(49, {Shortcut::control, Shortcut::shift});
    settings.setForceShortcut(other2);
    tap.setSwallowableKeys({settings.toggleShortcut().chord(), other2.chord()}, {Shortcut(48).chord()});
    test::grab(pane, {676, 1000});
    EXPECT_NE(forceSubtitle(), ShortcutsPane::takenText);
}

TEST_F(ShortcutRecordingTest, TheKeyThatRecordsAShortcutActsOnNothing)
{
    constexpr uint16_t kControl = 59, kOption = 58, kC = 8, kM = 46, kZ = 6;
    test::UiScope ui;
    EventsX11 events([] { return true; }, [] { return false; });
    KeyTap tap(events);
    // What the tap hands on, as the completion controller would act on it.
    QList<Shortcut> handed;
    tap.onKeyDown = [&](uint16_t keyCode, uint64_t flags, const QString&) {
        handed << Shortcut(keyCode, Shortcut::Mods::fromFlags(flags));
        return KeyTap::Decision::pass;
    };
    // The on/off shortcut on its recorder, held by the tap as the program holds it: whatever the
    // recorder takes goes on to the tap.
    FakeBeep beep;
    const Shortcut old(kC, {Shortcut::control, Shortcut::option});
    ShortcutRecorder recorder(old, false, tap, beep);
    QObject::connect(&recorder, &ShortcutRecorder::shortcutChanged,
                     [&](const Shortcut& shortcut) { tap.setSwallowableKeys({shortcut.chord()}, {}); });
    tap.setSwallowableKeys({old.chord()}, {});
    ASSERT_TRUE(tap.start());
    recorder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&recorder));

    // A key the tap holds reaches the window once the tap has answered for it; any other, as
    // it may, before the tap's word of it reaches the main thread.
    const auto press = [&](uint16_t keyCode, Qt::Key key, bool down, bool held) {
        session().setKeyDown(kControl, down);
        session().setKeyDown(kOption, down);
        session().setKeyDown(keyCode, down);
        if (!down) {
            QTest::keyRelease(&recorder, key, Qt::ControlModifier | Qt::AltModifier);
            return;
        }
        if (held)
            DesktopSession::spinFor(300);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QTest::keyPress(&recorder, key, Qt::ControlModifier | Qt::AltModifier);
    };
    // Everything the tap heard before a plain Z has reached the main thread once the Z has.
    const auto settle = [&] {
        session().pressKey(kZ);
        EXPECT_TRUE(DesktopSession::waitUntil([&] { return handed.contains(Shortcut(kZ)); }));
        handed.removeAll(Shortcut(kZ));
    };

    // The old shortcut, held by the tap, pressed to record it again; then Control-Alt-M.
    for (const auto& [keyCode, key] : {std::pair{kC, Qt::Key_C}, std::pair{kM, Qt::Key_M}}) {
        SCOPED_TRACE(int(keyCode));
        QTest::mouseClick(&recorder, Qt::LeftButton);
        ASSERT_TRUE(recorder.isRecording());
        press(keyCode, key, true, keyCode == kC);
        DesktopSession::spinFor(100);
        press(keyCode, key, false, keyCode == kC);
        EXPECT_TRUE(DesktopSession::waitUntil([&] { return recorder.shortcut().keyCode == keyCode; }));
        EXPECT_FALSE(recorder.isRecording());
        settle();
        EXPECT_EQ(handed, QList<Shortcut>()) << "the recording press acted as a shortcut";
    }

    // Once recorded, the new shortcut is held and acts.
    session().holdKey(kM, 60, EventFlags::Control | EventFlags::Option);
    const Shortcut recorded(kM, {Shortcut::control, Shortcut::option});
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return handed.contains(recorded); }));
}

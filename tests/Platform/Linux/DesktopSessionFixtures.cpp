#include "DesktopSessionFixtures.h"
#include "Platform/Events.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/Linux/AccessibilityAtspi.h"
#include "Platform/Linux/WindowListX11.h"
#include "Platform/Linux/X11Display.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

// The screen's size and depth; a test program for another screen sets its own.
#ifndef MOXLY_SESSION_SCREEN
#define MOXLY_SESSION_SCREEN "1280x800x24"
#endif

// Xlib last: its macros clash with Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace moxly::test {

namespace {

DesktopSession* running = nullptr;
QString failure;

// Reads one line from the process's standard output, waiting at most `ms`.
QByteArray readLine(QProcess& process, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine()) {
        if (process.state() == QProcess::NotRunning || timer.elapsed() > ms)
            return {};
        process.waitForReadyRead(int(std::max<qint64>(1, ms - timer.elapsed())));
    }
    return process.readLine().trimmed();
}

std::unique_ptr<QProcess> launch(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments);
    if (!process->waitForStarted(30000))
        return nullptr;
    return process;
}

void end(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    process->closeWriteChannel();
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
    process.reset();
}

} // namespace

// Starts the session before the first test and ends it after the last.
class DesktopSessionEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        auto session = std::unique_ptr<DesktopSession>(new DesktopSession());
        failure = session->start();
        if (!failure.isEmpty()) {
            session->stop();
            std::printf("No desktop session, the tests that need one are skipped: %s\n", qPrintable(failure));
            return;
        }
        running = session.release();
    }
    void TearDown() override
    {
        delete running;
        running = nullptr;
    }
};

namespace {
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new DesktopSessionEnvironment());
}

DesktopSession* DesktopSession::current() { return running; }

void DesktopSessionTest::SetUp()
{
    if (!running)
        GTEST_SKIP() << "no desktop session: " << failure.toStdString();
}

DesktopSession::~DesktopSession() { stop(); }

QString DesktopSession::start()
{
    for (const char* tool : {"Xvfb", "dbus-daemon", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
    const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
    if (!QFile::exists(launcher))
        return QStringLiteral("at-spi-bus-launcher is not installed");

    // A private runtime folder: the accessibility bus puts its socket there.
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("moxly-session-XXXXXX")));
    dir.setAutoRemove(false);
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    runtimeDir_ = dir.path();
    QFile::setPermissions(runtimeDir_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtimeDir_.toUtf8());

    // The X server picks a free display and writes its number on standard output.
    xserver_ = launch(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral(MOXLY_SESSION_SCREEN), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
    if (!xserver_)
        return QStringLiteral("Xvfb did not start");
    const QByteArray number = readLine(*xserver_, 60000);
    if (number.isEmpty())
        return QStringLiteral("Xvfb gave no display");
    display_ = QStringLiteral(":") + QString::fromLatin1(number);
    qputenv("DISPLAY", display_.toUtf8());

    bus_ = launch(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
    if (!bus_)
        return QStringLiteral("dbus-daemon did not start");
    const QByteArray address = readLine(*bus_, 60000);
    if (address.isEmpty())
        return QStringLiteral("dbus-daemon gave no address");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // Nothing else of the outer session may leak in.
    qunsetenv("AT_SPI_BUS_ADDRESS");
    qunsetenv("WAYLAND_DISPLAY");

    a11y_ = launch(launcher, {QStringLiteral("--launch-immediately")});
    if (!a11y_)
        return QStringLiteral("at-spi-bus-launcher did not start");
    const bool busUp = waitUntil([] {
        QProcess probe;
        probe.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                  QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                  QStringLiteral("org.a11y.Bus.GetAddress")});
        return probe.waitForFinished(5000) && probe.exitCode() == 0;
    });
    if (!busUp)
        return QStringLiteral("the accessibility bus did not answer");

    wm_ = launch(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!wm_)
        return QStringLiteral("openbox did not start");
    // The window manager is ready once it names itself on the root window. On a loaded machine
    // the server may refuse the first connection: it is asked again.
    if (!waitUntil([this] {
            if (!x_ && !(x_ = X11Display::open()))
                return false;
            X11Display::Lock lock(*x_);
            return !x_->windows(x_->root(), "_NET_SUPPORTING_WM_CHECK").empty();
        }))
        return x_ ? QStringLiteral("openbox did not take the screen") : QStringLiteral("Xvfb refused every connection");
    return {};
}

void DesktopSession::stop()
{
    x_.reset();
    keyboard_.reset();
    for (auto& [name, process] : programs_)
        end(process);
    programs_.clear();
    end(app_);
    end(wm_);
    end(a11y_);
    end(bus_);
    end(xserver_);
    if (!runtimeDir_.isEmpty())
        QDir(runtimeDir_).removeRecursively();
    runtimeDir_.clear();
}

QProcess& DesktopSession::app()
{
    if (!app_ || app_->state() != QProcess::Running) {
        app_ = std::make_unique<QProcess>();
        app_->setProcessChannelMode(QProcess::SeparateChannels);
        app_->setStandardErrorFile(QProcess::nullDevice());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The application is built with the sanitizers like the tests; its leaks are not ours to judge.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        app_->setProcessEnvironment(env);
        appOutput_.clear();
        texts_.clear();
        oks_ = 0;
        app_->start(QStringLiteral(MOXLY_FIELD_APP), appArguments_);
        app_->waitForStarted(30000);
        readLine(*app_, 60000); // "ready"
        QObject::connect(app_.get(), &QProcess::readyReadStandardOutput, app_.get(), [this] { readApp(); });
    }
    return *app_;
}

qint64 DesktopSession::appPid() { return app().processId(); }

void DesktopSession::setAppArguments(const QStringList& arguments)
{
    if (arguments == appArguments_)
        return;
    appArguments_ = arguments;
    end(app_);
}

QProcess* DesktopSession::startSystemProgram(const QString& name, const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& extra)
{
    auto& process = programs_[name];
    if (process && process->state() == QProcess::Running)
        return process.get();
    const QString home = QDir(runtimeDir_).filePath(QStringLiteral("home-") + name);
    QDir().mkpath(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        env.remove(QString::fromLatin1(variable));
    // Programs of the system are not built with the sanitizers: none of their options apply.
    for (const char* variable : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(variable));
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(home);
    process->setStandardOutputFile(QDir(home).filePath(QStringLiteral("output.txt")));
    process->setStandardErrorFile(QDir(home).filePath(QStringLiteral("output.txt")), QIODevice::Append);
    process->start(program, arguments);
    if (!process->waitForStarted(30000)) {
        process.reset();
        return nullptr;
    }
    return process.get();
}

QProcess* DesktopSession::systemProgram(const QString& name)
{
    auto it = programs_.find(name);
    return it != programs_.end() && it->second && it->second->state() == QProcess::Running ? it->second.get() : nullptr;
}

AXElement DesktopSession::focusedElement(qint64 pid)
{
    const auto element = accessibility().application(int32_t(pid)).attribute(QStringLiteral("AXFocusedUIElement"));
    return element.ok() && element.value.toElement() ? *element.value.toElement() : AXElement();
}

void DesktopSession::readApp()
{
    appOutput_ += app_->readAllStandardOutput();
    int end;
    while ((end = appOutput_.indexOf('\n')) >= 0) {
        const QByteArray line = appOutput_.left(end);
        appOutput_.remove(0, end + 1);
        if (line == "ok") {
            ++oks_;
            continue;
        }
        const int space = line.indexOf(' ');
        if (space < 0)
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson('[' + line.mid(space + 1) + ']');
        texts_[QString::fromUtf8(line.left(space))] = doc.array().at(0).toString();
    }
}

bool DesktopSession::command(const QString& line)
{
    QProcess& process = app();
    const int before = oks_;
    process.write(line.toUtf8() + '\n');
    return waitUntil([&] { return oks_ > before; });
}

bool DesktopSession::waitForText(const QString& name, const QString& text, std::chrono::milliseconds timeout)
{
    app();
    return waitUntil([&] { return lastText(name) == text; }, timeout);
}

QString DesktopSession::lastText(const QString& name) const
{
    auto it = texts_.find(name);
    return it == texts_.end() ? QString() : it->second;
}

namespace {

unsigned long activeWindow(X11Display& x)
{
    X11Display::Lock lock(x);
    const auto active = x.windows(x.root(), "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active.front();
}

// Whether the keyboard focus is the window or one inside it (keys typed now reach it).
bool hasInputFocus(X11Display& x, unsigned long window)
{
    X11Display::Lock lock(x);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x.raw(), &focus, &revert);
    for (int depth = 0; focus > PointerRoot && depth < 64; ++depth) {
        if (focus == window)
            return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x.raw(), focus, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        focus = parent;
    }
    return false;
}

} // namespace

X11Display& DesktopSession::x()
{
    if (!x_)
        x_ = X11Display::open();
    return *x_;
}

bool DesktopSession::activate(qint64 pid)
{
    X11Display& x = this->x();
    if (!windowManager_) {
        // No manager to ask: the window is raised and given the keyboard's focus, as a session
        // without a window manager does when the pointer or a program chooses it.
        const unsigned long window = topLevelOf(pid);
        if (!window) {
            std::printf("no window of pid %lld is mapped\n", pid);
            return false;
        }
        return waitUntil([&] {
            if (hasInputFocus(x, window))
                return true;
            X11Display::Lock lock(x);
            XRaiseWindow(x.raw(), window);
            XSetInputFocus(x.raw(), window, RevertToPointerRoot, CurrentTime);
            XSync(x.raw(), False);
            return false;
        });
    }
    WindowListX11 windows(X11Display::open());
    unsigned long target = 0;
    waitUntil([&] {
        for (const WindowInfo& w : windows.onScreenWindows().value_or(QList<WindowInfo>()))
            if (w.ownerPid == pid)
                target = w.windowID;
        return target != 0;
    }, windowDeadline);
    if (!target) {
        std::printf("no window of pid %lld is listed\n", pid);
        return false;
    }
    const auto request = [&] {
        X11Display::Lock lock(x);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = x.atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager: never refused as focus stealing
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x.raw(), x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(x.raw());
    };
    // A window the manager has only just taken on may miss the first request: asked again until
    // it is active.
    QElapsedTimer sinceRequest;
    // Active, and the keyboard's focus there: typing may begin.
    const bool done = waitUntil([&] {
        if (activeWindow(x) == target && hasInputFocus(x, target))
            return true;
        if (!sinceRequest.isValid() || sinceRequest.elapsed() > 250) {
            request();
            sinceRequest.restart();
        }
        return false;
    });
    if (!done)
        std::printf("activation of window %lx (pid %lld) failed; active: %lx\n", target, pid, activeWindow(x));
    return done;
}

bool DesktopSession::stopWindowManager()
{
    end(wm_);
    windowManager_ = false;
    X11Display& x = this->x();
    return waitUntil([&] {
        X11Display::Lock lock(x);
        const auto check = x.windows(x.root(), "_NET_SUPPORTING_WM_CHECK");
        return check.empty() || x.windows(check.front(), "_NET_SUPPORTING_WM_CHECK").empty();
    });
}

unsigned long DesktopSession::topLevelOf(qint64 pid)
{
    X11Display& x = this->x();
    unsigned long found = 0;
    waitUntil([&] {
        X11Display::Lock lock(x);
        // The manager's client list (left behind when it ended) and the root's own children.
        std::vector<unsigned long> windows = x.topLevelClients();
        for (const unsigned long child : x.children(x.root()))
            windows.push_back(child);
        for (const unsigned long window : windows) {
            const auto owner = x.cardinals(window, "_NET_WM_PID");
            if (!owner.empty() && qint64(owner.front()) == pid && x.isViewable(window))
                found = window;
        }
        return found != 0;
    }, windowDeadline);
    return found;
}

unsigned long DesktopSession::clientTitled(X11Display& x, qint64 pid, const QString& title)
{
    X11Display::Lock lock(x);
    for (const unsigned long window : x.topLevelClients()) {
        const auto owner = x.cardinals(window, "_NET_WM_PID");
        if (owner.empty() || qint64(owner.front()) != pid || !x.isViewable(window))
            continue;
        if (x.text(window, "_NET_WM_NAME").value_or(x.text(window, "WM_NAME").value_or(QString())) == title)
            return window;
    }
    return 0;
}

unsigned long DesktopSession::createOwnWindow()
{
    X11Display& x = this->x();
    unsigned long window = 0;
    {
        X11Display::Lock lock(x);
        window = XCreateSimpleWindow(x.raw(), x.root(), 700, 100, 300, 200, 0, 0, 0xffffff);
        const unsigned long pid = QCoreApplication::applicationPid();
        XChangeProperty(x.raw(), window, x.atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XStoreName(x.raw(), window, "Test window");
        XMapWindow(x.raw(), window);
        XFlush(x.raw());
    }
    return activate(QCoreApplication::applicationPid()) ? window : 0;
}

AccessibilityAtspi& DesktopSession::accessibility()
{
    // Never destroyed: the bus thread outlives the tests.
    static AccessibilityAtspi* instance = new AccessibilityAtspi();
    return *instance;
}

AXElement DesktopSession::focus(const QString& field, const QString& accessibleName)
{
    if (!command(QStringLiteral("focus ") + field))
        return {};
    const int32_t pid = int32_t(appPid());
    AXElement found;
    const bool focused = waitUntil([&] {
        const auto element = accessibility().application(pid).attribute(QStringLiteral("AXFocusedUIElement"));
        if (!element.ok() || !element.value.toElement())
            return false;
        found = *element.value.toElement();
        return found.attribute(QStringLiteral("AXTitle")).value.toString() == accessibleName;
    });
    return focused ? found : AXElement();
}

void DesktopSession::pressKey(uint16_t keyCode)
{
    if (!keyboard_)
        keyboard_ = X11Display::open();
    const auto evdev = KeyboardLayout::evdevForKeyCode(keyCode, false);
    if (!keyboard_ || !evdev)
        return;
    const unsigned keycode = unsigned(*evdev) + 8;
    X11Display::Lock lock(*keyboard_);
    XTestFakeKeyEvent(keyboard_->raw(), keycode, True, CurrentTime);
    XTestFakeKeyEvent(keyboard_->raw(), keycode, False, CurrentTime);
    XSync(keyboard_->raw(), False);
}

namespace {

// Presses or releases an X key code on the connection, at once.
void fakeKey(X11Display& keyboard, unsigned keycode, bool down)
{
    X11Display::Lock lock(keyboard);
    XTestFakeKeyEvent(keyboard.raw(), keycode, down ? True : False, CurrentTime);
    XSync(keyboard.raw(), False);
}

// How long a person holds each key: a fixed pattern between 30 and 150 ms.
int holdOf(int index)
{
    static const int holds[] = {45, 90, 130, 30, 150, 70, 110, 60};
    return holds[index % int(std::size(holds))];
}

} // namespace

void DesktopSession::setKeyDown(uint16_t keyCode, bool down)
{
    if (!keyboard_)
        keyboard_ = X11Display::open();
    if (const auto evdev = KeyboardLayout::evdevForKeyCode(keyCode, false); keyboard_ && evdev)
        fakeKey(*keyboard_, unsigned(*evdev) + 8, down);
}

void DesktopSession::holdKey(uint16_t keyCode, int holdMs, uint64_t flags)
{
    if (!keyboard_)
        keyboard_ = X11Display::open();
    const auto evdev = KeyboardLayout::evdevForKeyCode(keyCode, false);
    if (!keyboard_ || !evdev)
        return;
    std::vector<unsigned> modifiers;
    for (const auto& [flag, keysym] : {std::pair{EventFlags::Control, XK_Control_L}, std::pair{EventFlags::Option, XK_Alt_L},
                                        std::pair{EventFlags::Shift, XK_Shift_L}})
        if (flags & flag)
            modifiers.push_back(XKeysymToKeycode(keyboard_->raw(), keysym));
    for (unsigned modifier : modifiers)
        fakeKey(*keyboard_, modifier, true);
    fakeKey(*keyboard_, unsigned(*evdev) + 8, true);
    spinFor(holdMs);
    fakeKey(*keyboard_, unsigned(*evdev) + 8, false);
    for (unsigned modifier : modifiers)
        fakeKey(*keyboard_, modifier, false);
}

void DesktopSession::typeLikeAPerson(const QString& text) { typeKeys(text, true); }

void DesktopSession::typeAtOnce(const QString& text) { typeKeys(text, false); }

void DesktopSession::typeKeys(const QString& text, bool paced)
{
    if (!keyboard_)
        keyboard_ = X11Display::open();
    if (!keyboard_)
        return;
    const unsigned shiftKey = XKeysymToKeycode(keyboard_->raw(), XK_Shift_L);
    int index = 0;
    for (const char32_t cp : text.toStdU32String()) {
        KeySym keysym = cp == U'\n' ? XK_Return : cp == U'\t' ? XK_Tab : KeySym(xkb_utf32_to_keysym(uint32_t(cp)));
        unsigned keycode = 0;
        bool shift = false;
        {
            X11Display::Lock lock(*keyboard_);
            keycode = XKeysymToKeycode(keyboard_->raw(), keysym);
            shift = keycode && XkbKeycodeToKeysym(keyboard_->raw(), KeyCode(keycode), 0, 0) != keysym
                && XkbKeycodeToKeysym(keyboard_->raw(), KeyCode(keycode), 0, 1) == keysym;
        }
        if (!keycode)
            keycode = spareKeyFor(keysym);
        if (!keycode) {
            ADD_FAILURE() << "no key types U+" << std::hex << uint32_t(cp);
            continue;
        }
        const int hold = paced ? holdOf(index++) : 0;
        if (shift)
            fakeKey(*keyboard_, shiftKey, true);
        fakeKey(*keyboard_, keycode, true);
        spinFor(hold);
        fakeKey(*keyboard_, keycode, false);
        if (shift)
            fakeKey(*keyboard_, shiftKey, false);
        if (paced)
            spinFor(std::max(20, 150 - hold));
    }
}

unsigned DesktopSession::spareKeyFor(unsigned long keysym)
{
    // A key code of the server that no key of the layout uses, bound to the symbol on both levels
    // (as a keyboard with a key for it would be). Clients learn of the new mapping before the key
    // events that follow it.
    X11Display::Lock lock(*keyboard_);
    if (!spareKey_) {
        int min = 0, max = 0, perKey = 0;
        XDisplayKeycodes(keyboard_->raw(), &min, &max);
        KeySym* map = XGetKeyboardMapping(keyboard_->raw(), KeyCode(min), max - min + 1, &perKey);
        for (int code = max; map && code >= min && !spareKey_; --code) {
            const KeySym* row = map + (code - min) * perKey;
            if (std::all_of(row, row + perKey, [](KeySym s) { return s == NoSymbol; }))
                spareKey_ = unsigned(code);
        }
        if (map)
            XFree(map);
        if (!spareKey_)
            return 0;
    }
    KeySym symbols[2] = {KeySym(keysym), KeySym(keysym)};
    XChangeKeyboardMapping(keyboard_->raw(), int(spareKey_), 2, symbols, 1);
    XSync(keyboard_->raw(), False);
    return spareKey_;
}

void DesktopSession::setAutoRepeat(int delayMs, int intervalMs)
{
    if (!keyboard_)
        keyboard_ = X11Display::open();
    if (!keyboard_)
        return;
    X11Display::Lock lock(*keyboard_);
    XkbSetAutoRepeatRate(keyboard_->raw(), XkbUseCoreKbd, unsigned(delayMs), unsigned(intervalMs));
    XSync(keyboard_->raw(), False);
}

void DesktopSession::spinFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(std::clamp<qint64>(ms - timer.elapsed(), 0, 2));
    }
}

bool DesktopSession::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace moxly::test

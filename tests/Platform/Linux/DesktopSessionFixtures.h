#pragma once
// A private desktop session for the tests of the Linux desktop layer: an X server (Xvfb), a window
// manager, a D-Bus session bus, the accessibility bus, and the field application (a multi-line
// editor, a single-line field and a password field). It is started once per test process, before
// the first test, and points this process's DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR
// at itself. When a part cannot start (no Xvfb, no accessibility bus), every test is skipped with
// the reason.
#include <gtest/gtest.h>
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace moxly {
class AccessibilityAtspi;
class AXElement;
class X11Display;
}

namespace moxly::test {

class DesktopSession {
public:
    // The running session (started by the test environment); null when it could not start.
    static DesktopSession* current();

    // The field application, started on first use. Its lines on standard output are "NAME JSON" per
    // text change (see tools/field-app).
    QProcess& app();
    qint64 appPid();
    // The options the field application runs with from now on (as "--key-delay 100-300"); a running
    // one with other options is ended, and the next use starts it anew.
    void setAppArguments(const QStringList& arguments);
    // Sends one command line to the field application and waits for its "ok".
    bool command(const QString& line);
    // Waits until the field application reports `text` as the text of the field `name`.
    bool waitForText(const QString& name, const QString& text, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The last text the field application reported for the field.
    QString lastText(const QString& name) const;

    // The accessibility backend of this process: one for the whole process, as in the program
    // (libatspi is process-wide).
    static AccessibilityAtspi& accessibility();
    // Focuses the field application's field `field` and waits until the bus reports its element
    // (whose accessible name is `accessibleName`) as the focused one; null when it does not.
    AXElement focus(const QString& field, const QString& accessibleName);

    // A key press and release of the user on the key with the layer's virtual key code, faked on
    // a connection of the test's own.
    void pressKey(uint16_t keyCode);
    // Only the press, or only the release, at once.
    void setKeyDown(uint16_t keyCode, bool down);
    // The same as a person presses it: down, held for `holdMs` (the Qt event loop runs meanwhile),
    // up. The modifiers of `flags` (Shift, Control, Option as Alt) are held around it.
    void holdKey(uint16_t keyCode, int holdMs, uint64_t flags = 0);
    // Types the text key by key as a person does: each key held 30 to 150 ms (a fixed pattern),
    // about 150 ms from one press to the next, Shift for capitals. A character that no key of the
    // layout types (an emoji) comes from a spare key bound to it for the moment, as a keyboard
    // with a key for it would type it.
    void typeLikeAPerson(const QString& text);
    // The same at once, each key pressed and released straight away (for what is not tested).
    void typeAtOnce(const QString& text);
    // The keyboard's auto-repeat: delay before the first repeat and the interval between repeats.
    void setAutoRepeat(int delayMs, int intervalMs);
    // Runs the Qt event loop for the time given (the pace of a person's hands, not a wait for
    // something to happen).
    static void spinFor(int ms);

    // A program of the system started on the session with a home of its own (once per name; again
    // when it has ended); null when it could not start. It ends with the session.
    QProcess* startSystemProgram(const QString& name, const QString& program, const QStringList& arguments,
                     const QProcessEnvironment& extra = QProcessEnvironment());
    // The program started under that name, while it runs; null otherwise.
    QProcess* systemProgram(const QString& name);
    // The element with keyboard focus in the process, as the bus reports it (null when none).
    AXElement focusedElement(qint64 pid);
    // A folder of the session's own that is removed with it.
    QString folder() const { return runtimeDir_; }

    // Asks the window manager, as a pager would, to activate the top-level window of the process;
    // waits until it is the active window. Once the window manager has ended, the window is
    // raised and given the keyboard's focus instead.
    bool activate(qint64 pid);
    // Ends the window manager (for this test process's session: each test runs in a process of
    // its own) and waits until its check window is gone.
    bool stopWindowManager();
    // The top-level window of the process, once it is mapped; 0 when none appears.
    unsigned long topLevelOf(qint64 pid);
    // The process's mapped client window with the title, as the window manager lists it, at
    // once; 0 while there is none.
    static unsigned long clientTitled(X11Display& x, qint64 pid, const QString& title);
    // A plain top-level window of this test process (named with its pid), mapped; 0 on failure.
    unsigned long createOwnWindow();

    // Spins the Qt event loop until the condition holds or the time-out passes (a deadline for a
    // loaded machine, where a session answers slowly; a condition met returns at once).
    static bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The deadline for a program's first window: a browser on a loaded machine takes long to start.
    static constexpr std::chrono::seconds windowDeadline{180};

    QString display() const { return display_; }

    ~DesktopSession();

private:
    friend class DesktopSessionEnvironment;
    DesktopSession() = default;
    // Empty on success, else why the session could not start.
    QString start();
    void stop();
    void readApp();
    void typeKeys(const QString& text, bool paced);
    // Binds a key code no key uses to the symbol; 0 when there is none.
    unsigned spareKeyFor(unsigned long keysym);

    X11Display& x();

    QString runtimeDir_;
    std::unique_ptr<X11Display> x_;
    std::unique_ptr<X11Display> keyboard_;
    QString display_;
    std::unique_ptr<QProcess> xserver_, bus_, a11y_, wm_, app_;
    std::map<QString, std::unique_ptr<QProcess>> programs_;
    QByteArray appOutput_;
    std::map<QString, QString> texts_;
    QStringList appArguments_;
    int oks_ = 0;
    unsigned spareKey_ = 0;
    bool windowManager_ = true;
};

// Tests that need the session: skipped, with the reason, when it could not start.
class DesktopSessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    DesktopSession& session() { return *DesktopSession::current(); }
};

} // namespace moxly::test

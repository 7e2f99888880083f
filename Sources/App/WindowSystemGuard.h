#pragma once
// Guards the making of the application object: when Qt cannot open the window system (no display
// in an ssh shell or a service, a display that does not answer), Qt would print its reasons and
// abort. While a guard lives, that ends the program instead with two lines on standard error, that
// Moxly needs a graphical session and what the environment named, then what Qt found wrong, and
// exit code 2. Qt's other messages of that time are held back and passed on when the guard ends.
//
//     std::optional<QApplication> app;
//     {
//         const WindowSystemGuard guard;
//         app.emplace(argc, argv);
//     }
#include <QString>
#include <QtGlobal>

namespace moxly {

class WindowSystemGuard {
public:
    WindowSystemGuard();
    ~WindowSystemGuard();
    WindowSystemGuard(const WindowSystemGuard&) = delete;
    WindowSystemGuard& operator=(const WindowSystemGuard&) = delete;

    // The line printed (without its line feed): "moxly: needs a graphical session; none could be
    // opened (" and what the environment names: DISPLAY and WAYLAND_DISPLAY as NAME=value or
    // "NAME not set", QT_QPA_PLATFORM as NAME=value when it is set; then ")". With Qt's reason,
    // a second line: "Qt: " and the reason.
    static QString message(const QString& qtReason = {});

    static constexpr int exitCode = 2;

private:
    QtMessageHandler previous_ = nullptr;
};

} // namespace moxly

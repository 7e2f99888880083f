#pragma once
// The opt-in debug log: while the user default "debugLogging" is true, Log::d appends one line
// "HH:mm:ss.SSS message" to moxly.log in the logs folder. The switch is read at every call, and
// while it is off the message is never built:
//
//     Log::d([&] { return QStringLiteral("accept ") + Log::quoted(text); });
#include <QDateTime>
#include <QString>
#include <type_traits>

namespace moxly {

class UserDefaults;

class Log {
public:
    // message: a callable returning the text (evaluated only when logging is on), or the text.
    template <typename F> static void d(F&& message)
    {
        if (!isEnabled())
            return;
        if constexpr (std::is_invocable_v<F>)
            write(QString(message()));
        else
            write(QString(message));
    }

    static bool isEnabled();
    // Stamps the message with the current time on the caller's thread and queues the line.
    static void write(const QString& message);
    // "HH:mm:ss.SSS", a blank, the message and a line feed.
    static QString formatLine(const QDateTime& time, const QString& message);
    // The log file: moxly.log in AppPaths::logs().
    static QString path();
    // Waits until every queued line has been written.
    static void flush();

    // s in double quotes; backslash and double quote escaped, \t \n \r, other control characters
    // as \u{hex}.
    static QString quoted(const QString& s);
    static QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

    // The defaults the switch is read from (tests); nullptr: the standard defaults.
    static void setDefaults(UserDefaults* defaults);
};

} // namespace moxly

#pragma once
// Opening the application again after it ends: a detached shell waits 0.7 s, then up to 10 s more
// for the old process to be gone (so the new one is alone and reads what the old one saved), then
// runs the program. The program's path reaches the shell as an argument, never as shell text.
#include <QString>
#include <QStringList>

namespace moxly {

class Relaunch {
public:
    // Run as: sh -c <script> <executable> <pid>, so $0 is the program and $1 the old process.
    static const QString script;

    // The shell's arguments for reopening `executable` once process `pid` has ended.
    static QStringList arguments(const QString& executable, qint64 pid);
    // Starts the shell detached (its output is not redirected). False when it could not start.
    static bool start(const QString& executable, qint64 pid, const QString& shell = QStringLiteral("/bin/sh"));
};

} // namespace moxly

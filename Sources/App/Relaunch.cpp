#include "App/Relaunch.h"

#include <QProcess>

namespace moxly {

const QString Relaunch::script = QStringLiteral(
    "sleep 0.7\n"
    "i=0\n"
    "while kill -0 \"$1\" 2>/dev/null && [ \"$i\" -lt 100 ]; do sleep 0.1; i=$((i + 1)); done\n"
    "exec \"$0\"\n");

QStringList Relaunch::arguments(const QString& executable, qint64 pid)
{
    return {QStringLiteral("-c"), script, executable, QString::number(pid)};
}

bool Relaunch::start(const QString& executable, qint64 pid, const QString& shell)
{
    return QProcess::startDetached(shell, arguments(executable, pid));
}

} // namespace moxly

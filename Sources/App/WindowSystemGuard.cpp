#include "App/WindowSystemGuard.h"

#include <QByteArray>
#include <QList>
#include <QMessageLogContext>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace moxly {

namespace {

// One held-back message; the context's texts are Qt's own static strings, copied all the same.
struct Held {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};

std::mutex heldLock;
QList<Held> held;

void holdOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        // Qt gives up on the window system and would abort next: one line says what is missing,
        // one more what Qt found wrong (its platform plugins' messages, else the first line of
        // its last word).
        QStringList reasons;
        {
            std::lock_guard guard(heldLock);
            for (const Held& m : held)
                if (m.category.startsWith("qt.qpa"))
                    reasons.append(m.text.simplified());
        }
        if (reasons.isEmpty())
            reasons.append(text.section(u'\n', 0, 0).simplified());
        const QByteArray line = (WindowSystemGuard::message(reasons.join(QStringLiteral("; "))) + u'\n').toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        // Nothing of the half-made application object may run at exit.
        std::_Exit(WindowSystemGuard::exitCode);
    }
    std::lock_guard guard(heldLock);
    held.append({type, context.file, context.function, context.category, context.line, text});
}

} // namespace

WindowSystemGuard::WindowSystemGuard() : previous_(qInstallMessageHandler(holdOrEnd)) {}

WindowSystemGuard::~WindowSystemGuard()
{
    qInstallMessageHandler(previous_);
    QList<Held> messages;
    {
        std::lock_guard guard(heldLock);
        messages.swap(held);
    }
    for (const Held& m : messages) {
        const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                         m.function.isNull() ? nullptr : m.function.constData(),
                                         m.category.isNull() ? nullptr : m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
}

QString WindowSystemGuard::message(const QString& qtReason)
{
    QStringList named;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            named.append(QLatin1String(name) + u'=' + value);
        else if (qstrcmp(name, "QT_QPA_PLATFORM") != 0)
            named.append(QLatin1String(name) + QStringLiteral(" not set"));
    }
    QString message = QStringLiteral("moxly: needs a graphical session; none could be opened (")
                      + named.join(QStringLiteral(", ")) + u')';
    if (!qtReason.isEmpty())
        message += QStringLiteral("\nQt: ") + qtReason;
    return message;
}

} // namespace moxly

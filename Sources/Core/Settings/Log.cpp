#include "Core/Settings/Log.h"

#include "Platform/UserDefaults.h"
#include "Support/AppPaths.h"
#include "Support/AtomicFile.h"
#include "Support/SerialQueue.h"

#include <QDir>
#include <atomic>

namespace moxly {

namespace {
std::atomic<UserDefaults*> overrideDefaults{nullptr};

SerialQueue& queue()
{
    static SerialQueue q(QStringLiteral("moxly.log"));
    return q;
}

UserDefaults& defaults()
{
    UserDefaults* d = overrideDefaults.load();
    return d ? *d : UserDefaults::standard();
}
} // namespace

void Log::setDefaults(UserDefaults* d) { overrideDefaults.store(d); }

bool Log::isEnabled() { return defaults().boolean(QStringLiteral("debugLogging")); }

QString Log::path() { return QDir(AppPaths::logs()).filePath(QStringLiteral("moxly.log")); }

QString Log::formatLine(const QDateTime& time, const QString& message)
{
    return time.toString(QStringLiteral("HH:mm:ss.zzz")) + u' ' + message + u'\n';
}

void Log::write(const QString& message)
{
    const QByteArray line = formatLine(QDateTime::currentDateTime(), message).toUtf8();
    const QString file = path();
    queue().async([file, line] {
        // Appends only: an existing log is never rewritten. Private file in a private folder.
        AtomicFile::append(file, line, AtomicFile::Private);
    });
}

void Log::flush()
{
    queue().sync([] {});
}

QString Log::quoted(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += u'"';
    for (auto it = s.cbegin(); it != s.cend(); ++it) {
        const QChar c = *it;
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default:
            if (c.category() == QChar::Other_Control)
                out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

} // namespace moxly

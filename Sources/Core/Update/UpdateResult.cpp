#include "Core/Update/UpdateResult.h"

#include "Support/AppPaths.h"
#include "Support/AtomicFile.h"

#include <QDir>
#include <QFile>

#include <array>
#include <utility>

namespace moxly {

namespace {

const std::array<std::pair<UpdateResult::State, const char*>, 5> stateNames{{
    {UpdateResult::State::waiting, "waiting"},
    {UpdateResult::State::started, "started"},
    {UpdateResult::State::installed, "installed"},
    {UpdateResult::State::failed, "failed"},
    {UpdateResult::State::reported, "reported"},
}};

// A line's value cannot hold a line break.
QString oneLine(QString text) { return text.replace(u'\n', u' ').replace(u'\r', u' '); }

} // namespace

QString UpdateResult::defaultPath() { return QDir(AppPaths::logs()).filePath(QStringLiteral("update-result")); }

std::optional<UpdateResult> UpdateResult::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    UpdateResult result;
    std::optional<State> state;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QString value = QString::fromUtf8(line.mid(equals + 1));
        if (key == "version")
            result.version = value;
        else if (key == "reason")
            result.reason = value;
        else if (key == "state")
            for (const auto& [s, name] : stateNames)
                if (value == QLatin1String(name))
                    state = s;
    }
    if (!state || result.version.isEmpty())
        return std::nullopt;
    result.state = *state;
    return result;
}

bool UpdateResult::write(const QString& path) const
{
    QByteArray text = "version=" + oneLine(version).toUtf8() + '\n';
    for (const auto& [s, name] : stateNames)
        if (s == state)
            text += QByteArray("state=") + name + '\n';
    if (!reason.isEmpty())
        text += "reason=" + oneLine(reason).toUtf8() + '\n';
    return AtomicFile::write(path, text, AtomicFile::Private);
}

bool UpdateResult::remove(const QString& path) { return QFile::remove(path) || !QFile::exists(path); }

} // namespace moxly

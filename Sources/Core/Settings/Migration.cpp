#include "Core/Settings/Migration.h"

#include "Core/Settings/Settings.h"
#include "Platform/UserDefaults.h"
#include "Support/AppPaths.h"
#include "Support/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace moxly {

const QString Migration::formerDomain = QStringLiteral("app.quorel.Quorel");

namespace {

// Renames from to to unless to exists; never replaces anything.
bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: check, then rename (launch is single-threaded here).
    struct stat st;
    if (::lstat(t.constData(), &st) == 0)
        return false;
    return ::rename(f.constData(), t.constData()) == 0;
}

// Copies an entry (a folder with all its contents) to dest; symbolic links are copied as links.
bool copyEntry(const QString& source, const QString& dest)
{
    const QFileInfo info(source);
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget(), dest);
    if (info.isDir()) {
        if (!AtomicFile::ensureDirectory(dest, AtomicFile::Private))
            return false;
        const QDir dir(source);
        const auto names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        bool ok = true;
        for (const QString& name : names)
            ok = copyEntry(dir.filePath(name), QDir(dest).filePath(name)) && ok;
        return ok;
    }
    return AtomicFile::copy(source, dest, AtomicFile::Private);
}

void removeTree(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// Copies source to dest under a temporary name first, so dest appears complete or not at all.
void importEntry(const QString& source, const QString& dest)
{
    const QFileInfo target(dest);
    if (target.exists() || target.isSymLink())
        return;
    const QString temporary = QDir(target.absolutePath()).filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".importing"));
    removeTree(temporary);
    if (copyEntry(source, temporary) && renameNoReplace(temporary, dest))
        return;
    removeTree(temporary);
}

} // namespace

void Migration::run()
{
    run(UserDefaults::standard(), AppPaths::dataHome());
}

void Migration::run(UserDefaults& defaults, const QString& dataHome)
{
    if (defaults.boolean(Settings::migratedKey))
        return;

    if (const auto former = defaults.persistentDomain(formerDomain)) {
        for (auto it = former->cbegin(); it != former->cend(); ++it)
            if (!defaults.contains(it.key()))
                defaults.set(it.key(), it.value());
    }

    const QString formerFolder = QDir(dataHome).filePath(QStringLiteral("Quorel"));
    const QString currentFolder = QDir(dataHome).filePath(QStringLiteral("Moxly"));
    if (QFileInfo(formerFolder).isDir() && !QFileInfo::exists(QDir(currentFolder).filePath(QStringLiteral("stats.json")))) {
        AtomicFile::ensureDirectory(currentFolder, AtomicFile::Private);
        const QDir former(formerFolder);
        const auto names = former.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names)
            importEntry(former.filePath(name), QDir(currentFolder).filePath(name));
    }

    defaults.set(Settings::migratedKey, true);
}

} // namespace moxly

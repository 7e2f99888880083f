#include "Support/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace moxly {

namespace {

bool fail(QString* error, const QString& what, const QString& path, int err)
{
    if (error)
        *error = QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(err)));
    return false;
}

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : path.left(slash);
}

// The file a write to path replaces: path itself or, when path is a symbolic link, the file at
// the end of its chain (which need not exist yet), so that the link stays a link.
bool linkTarget(const QString& path, QByteArray* target, QString* error)
{
    QByteArray current = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        QByteArray text(qsizetype(st.st_size > 0 ? st.st_size : 4096) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(current.constData(), text.data(), size_t(text.size()));
        if (n < 0)
            return fail(error, QStringLiteral("Cannot read the link"), QFile::decodeName(current), errno);
        if (n >= text.size())   // changed under us; read it again
            continue;
        text.truncate(n);
        current = text.startsWith('/') ? text : folderOf(current) + '/' + text;
    }
    return fail(error, QStringLiteral("Cannot follow the links of"), path, ELOOP);
}

// Writes a temporary file next to path through fill(fd), then renames it over path. When path
// is a link, the link's target is replaced and the link stays.
bool replaceWith(const QString& path, AtomicFile::Options options, QString* error,
                 const std::function<bool(int fd, QString* error)>& fill)
{
    QByteArray target;
    if (!linkTarget(path, &target, error))
        return false;
    const QString linked = QFile::decodeName(target);
    const bool viaLink = linked != QFileInfo(path).absoluteFilePath();
    const QByteArray folder = folderOf(target);
    const QString dir = QFile::decodeName(folder);
    if (!viaLink) {
        if (!AtomicFile::ensureDirectory(dir, options & AtomicFile::Private, error))
            return false;
    } else {
        // The target's folder is where the user keeps it: it is neither made nor narrowed here.
        struct stat st;
        if (::stat(folder.constData(), &st) != 0)
            return fail(error, QStringLiteral("Cannot reach folder"), dir, errno);
        if (!S_ISDIR(st.st_mode))
            return fail(error, QStringLiteral("Not a folder:"), dir, ENOTDIR);
    }
    mode_t mode = 0600;
    if (!(options & AtomicFile::Private)) {
        struct stat st;
        mode = ::stat(target.constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    }

    QByteArray tmpl = folder + "/." + target.mid(folder.size() + 1) + ".XXXXXX";
    // mkstemp creates the file 0600, so nothing readable by others ever exists.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, QStringLiteral("Cannot create a temporary file for"), linked, errno);
    auto abandon = [&](int err, const QString& what) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return fail(error, what, linked, err);
    };
    if (mode != 0600 && ::fchmod(fd, mode) != 0)
        return abandon(errno, QStringLiteral("Cannot set the mode of"));
    QString fillError;
    if (!fill(fd, &fillError)) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmpl.constData());
        if (!fillError.isEmpty()) {
            if (error)
                *error = fillError;
            return false;
        }
        return fail(error, QStringLiteral("Cannot write"), linked, err);
    }
    if (::fsync(fd) != 0)
        return abandon(errno, QStringLiteral("Cannot flush"));
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return fail(error, QStringLiteral("Cannot write"), linked, err);
    }
    if (::rename(tmpl.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return fail(error, QStringLiteral("Cannot replace"), linked, err);
    }
    // Make the rename itself durable.
    const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace

bool AtomicFile::ensureDirectory(const QString& dir, Options options, QString* error)
{
    const bool isPrivate = options & Private;
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    // Walk up to the first existing folder, then create the rest top-down.
    QStringList missing;
    QString cursor = clean;
    struct stat st;
    while (::stat(QFile::encodeName(cursor).constData(), &st) != 0) {
        const int err = errno;
        if (err == ENOTDIR) {
            if (const QString file = fileInTheWay(clean); !file.isEmpty())
                return fail(error, QStringLiteral("Not a folder:"), file, ENOTDIR);
        }
        if (err != ENOENT)
            return fail(error, QStringLiteral("Cannot reach folder"), cursor, err);
        missing.prepend(cursor);
        const QString parent = QFileInfo(cursor).path();
        if (parent == cursor)
            break;
        cursor = parent;
    }
    if (missing.isEmpty() && !S_ISDIR(st.st_mode))
        return fail(error, QStringLiteral("Not a folder:"), clean, ENOTDIR);
    for (const QString& folder : missing) {
        const mode_t mode = isPrivate && folder == clean ? 0700 : 0755;
        if (::mkdir(QFile::encodeName(folder).constData(), mode) != 0 && errno != EEXIST)
            return fail(error, QStringLiteral("Cannot create folder"), folder, errno);
    }
    if (isPrivate && missing.isEmpty() && (st.st_mode & 077) != 0) {
        if (::chmod(QFile::encodeName(clean).constData(), st.st_mode & 0700) != 0)
            return fail(error, QStringLiteral("Cannot restrict folder"), clean, errno);
    }
    return true;
}

QString AtomicFile::fileInTheWay(const QString& dir)
{
    // From the root down: the first component that is there but is no folder.
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    QString path;
    for (const QString& part : clean.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
        if (!S_ISDIR(st.st_mode))
            return path;
    }
    return {};
}

bool AtomicFile::write(const QString& path, const QByteArray& data, Options options, QString* error)
{
    return replaceWith(path, options, error, [&](int fd, QString*) {
        return writeAll(fd, data.constData(), data.size());
    });
}

bool AtomicFile::copy(const QString& source, const QString& destination, Options options, QString* error)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(error, QStringLiteral("Cannot open"), source, errno);
    const bool ok = replaceWith(destination, options, error, [&](int fd, QString* fillError) {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n == 0)
                return true;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(fillError, QStringLiteral("Cannot read"), source, errno);
                return false;
            }
            if (!writeAll(fd, buffer, n))
                return false;
        }
    });
    ::close(in);
    return ok;
}

bool AtomicFile::remove(const QString& path, QString* error)
{
    QByteArray target;
    if (!linkTarget(path, &target, error))
        return false;
    if (::unlink(target.constData()) != 0 && errno != ENOENT)
        return fail(error, QStringLiteral("Cannot remove"), QFile::decodeName(target), errno);
    return true;
}

bool AtomicFile::append(const QString& path, const QByteArray& data, Options options, QString* error)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!ensureDirectory(dir, options & Private, error))
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                          (options & Private) ? 0600 : 0644);
    if (fd < 0)
        return fail(error, QStringLiteral("Cannot open"), path, errno);
    if (options & Private) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
            ::fchmod(fd, st.st_mode & 0700);
    }
    const bool ok = writeAll(fd, data.constData(), data.size());
    const int err = errno;
    ::close(fd);
    return ok ? true : fail(error, QStringLiteral("Cannot write"), path, err);
}

} // namespace moxly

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

// Writes a temporary file next to path through fill(fd), then renames it over path.
bool replaceWith(const QString& path, AtomicFile::Options options, QString* error,
                 const std::function<bool(int fd, QString* error)>& fill)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    if (!AtomicFile::ensureDirectory(dir, options & AtomicFile::Private, error))
        return false;

    mode_t mode = 0600;
    if (!(options & AtomicFile::Private)) {
        struct stat st;
        mode = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    }

    QByteArray tmpl = QFile::encodeName(QDir(dir).filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".XXXXXX")));
    // mkstemp creates the file 0600, so nothing readable by others ever exists.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, QStringLiteral("Cannot create a temporary file for"), path, errno);
    auto abandon = [&](int err, const QString& what) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return fail(error, what, path, err);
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
        return fail(error, QStringLiteral("Cannot write"), path, err);
    }
    if (::fsync(fd) != 0)
        return abandon(errno, QStringLiteral("Cannot flush"));
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return fail(error, QStringLiteral("Cannot write"), path, err);
    }
    if (::rename(tmpl.constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return fail(error, QStringLiteral("Cannot replace"), path, err);
    }
    // Make the rename itself durable.
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

#include "Support/GuardedFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace moxly {

GuardedFile::GuardedFile(QString path) : path_(std::move(path)) {}

QString GuardedFile::keptCopyPath(const QString& path) { return path + QStringLiteral(".unreadable"); }

std::optional<QByteArray> GuardedFile::read()
{
    problem_.clear();
    keptCopy_.clear();
    refuses_ = false;
    // Plain reads, so that the reason of a failure is the system's own.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    int err = errno;
    QByteArray bytes;
    if (fd >= 0) {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            err = n < 0 ? errno : 0;
            break;
        }
        ::close(fd);
        if (err == 0)
            return bytes;
    } else if (err == ENOENT) {
        return std::nullopt;
    }
    problem_ = QStringLiteral("%1 cannot be read (%2); it is left as it is and nothing is written over it")
                   .arg(path_, QString::fromLocal8Bit(std::strerror(err)));
    refuses_ = true;
    return std::nullopt;
}

void GuardedFile::reject(const QByteArray& bytes, const QString& why)
{
    // A copy kept at an earlier start holds contents of its own: it stays, and these go beside it
    // (".unreadable-2", "-3", …); the same contents are kept once.
    QString copy = keptCopyPath(path_);
    bool same = false;
    for (int n = 2; QFileInfo(copy).isFile(); ++n) {
        QFile existing(copy);
        if ((same = existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes))
            break;
        copy = keptCopyPath(path_) + u'-' + QString::number(n);
    }
    QString error;
    const bool kept = same || AtomicFile::write(copy, bytes, AtomicFile::Private, &error);
    if (kept) {
        keptCopy_ = copy;
        problem_ = QStringLiteral("%1 cannot be decoded (%2); its contents are kept in %3").arg(path_, why, copy);
    } else {
        refuses_ = true;
        problem_ = QStringLiteral("%1 cannot be decoded (%2) and no copy of it could be kept (%3); it is left as it is "
                                  "and nothing is written over it")
                       .arg(path_, why, error);
    }
}

bool GuardedFile::write(const QByteArray& data, AtomicFile::Options options, QString* error) const
{
    if (refuses_) {
        if (error)
            *error = problem_;
        return false;
    }
    return AtomicFile::write(path_, data, options, error);
}

} // namespace moxly

#include "Core/Update/ArchiveUnpacker.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace moxly {

namespace {

// A file descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

QString quoted(const std::string& path) { return u'"' + QString::fromUtf8(path) + u'"'; }

// The pieces of an entry's path, or nothing when it is absolute, empty, or holds an empty, "."
// or ".." piece. A folder's one trailing slash is allowed.
std::optional<std::vector<std::string>> pieces(std::string path)
{
    if (path.empty() || path.front() == '/')
        return std::nullopt;
    if (path.back() == '/')
        path.pop_back();
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        std::string piece = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (piece.empty() || piece == "." || piece == "..")
            return std::nullopt;
        out.push_back(std::move(piece));
        if (slash == std::string::npos)
            return out;
        start = slash + 1;
    }
}

// Opens the folder `name` in parent, creating it (0755) when missing; never through a link.
Fd openFolder(int parent, const std::string& name, bool create)
{
    if (create && ::mkdirat(parent, name.c_str(), 0755) == 0)
        ::fchmodat(parent, name.c_str(), 0755, 0);
    return Fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

class Unpacker {
public:
    // `longestPath`: the longest entry path whose place under the destination the system can
    // still name.
    Unpacker(int root, const std::string& top, size_t longestPath, const ArchiveUnpacker::Limits& limits)
        : root_(root), top_(top), longestPath_(longestPath), limits_(limits)
    {
    }

    std::optional<QString> entry(archive* reader, archive_entry* entry)
    {
        if (++entries_ > limits_.maxEntries)
            return QStringLiteral("more than %1 entries").arg(limits_.maxEntries);
        const char* rawPath = archive_entry_pathname(entry);
        const std::string path = rawPath ? rawPath : "";
        const std::optional<std::vector<std::string>> parts = pieces(path);
        if (!parts || parts->front() != top_)
            return QStringLiteral("an entry outside %1: %2").arg(QString::fromStdString(top_), quoted(path));
        // Only what can be named can be removed again: a longer path is refused before it is made.
        if (const size_t length = path.back() == '/' ? path.size() - 1 : path.size(); length > longestPath_)
            return QStringLiteral("an entry whose path is longer than %1 bytes: %2 bytes").arg(longestPath_).arg(length);
        const mode_t type = archive_entry_filetype(entry);
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
            return QStringLiteral("an entry that is neither a file nor a folder: ") + quoted(path);
        if (parts->size() == 1 && type != AE_IFDIR)
            return QString::fromStdString(top_) + QStringLiteral(" is not a folder");
        if (archive_entry_perm(entry) & (S_ISUID | S_ISGID))
            return QStringLiteral("an entry with a set-user or set-group bit: ") + quoted(path);

        // The folders on the way, made as needed.
        Fd folder(::fcntl(root_, F_DUPFD_CLOEXEC, 0));
        const size_t folders = type == AE_IFDIR ? parts->size() : parts->size() - 1;
        for (size_t i = 0; i < folders; ++i) {
            folder = openFolder(folder.get(), (*parts)[i], true);
            if (!folder.valid())
                return QStringLiteral("cannot make the folder %1: %2").arg(quoted(path), QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (type == AE_IFDIR)
            return std::nullopt;

        const std::string& name = parts->back();
        const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
        Fd file(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid())
            return QStringLiteral("cannot create %1: %2").arg(quoted(path), QString::fromLocal8Bit(std::strerror(errno)));
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const la_ssize_t n = archive_read_data(reader, buffer.data(), buffer.size());
            if (n < 0)
                return QStringLiteral("cannot read %1: %2").arg(quoted(path), QString::fromUtf8(archive_error_string(reader)));
            if (n == 0)
                break;
            bytes_ += n;
            if (bytes_ > limits_.maxBytes)
                return QStringLiteral("more than %1 bytes unpacked").arg(limits_.maxBytes);
            for (la_ssize_t written = 0; written < n;) {
                const ssize_t w = ::write(file.get(), buffer.data() + written, size_t(n - written));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    return QStringLiteral("cannot write %1: %2").arg(quoted(path), QString::fromLocal8Bit(std::strerror(errno)));
                written += w;
            }
        }
        if (::fchmod(file.get(), mode) != 0)
            return QStringLiteral("cannot set the mode of ") + quoted(path);
        return std::nullopt;
    }

private:
    int root_;
    std::string top_;
    size_t longestPath_;
    ArchiveUnpacker::Limits limits_;
    int entries_ = 0;
    int64_t bytes_ = 0;
};

} // namespace

std::optional<QString> ArchiveUnpacker::unpack(const QString& archivePath, const QString& destination,
                                               const QString& top, const Limits& limits)
{
    const QByteArray rootPath = QFile::encodeName(QFileInfo(destination).absoluteFilePath());
    const Fd root(::open(rootPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid())
        return QStringLiteral("cannot open the folder to unpack into");
    // "<destination>/<entry>" and its terminating zero within PATH_MAX.
    const qsizetype room = PATH_MAX - 2 - rootPath.size();
    if (room <= 0)
        return QStringLiteral("the folder to unpack into has too long a path");

    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), &archive_read_free);
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        return QStringLiteral("not a readable archive: ") + QString::fromUtf8(archive_error_string(reader.get()));

    Unpacker unpacker(root.get(), top.toStdString(), size_t(room), limits);
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return QStringLiteral("a damaged archive: ") + QString::fromUtf8(archive_error_string(reader.get()));
        if (std::optional<QString> refused = unpacker.entry(reader.get(), entry))
            return refused;
    }

    struct stat info;
    if (::fstatat(root.get(), top.toStdString().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("the archive holds no ") + top;
    return std::nullopt;
}

} // namespace moxly

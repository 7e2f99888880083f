#pragma once
// Helpers of the update tests: executable shell scripts, zip archives with any entries (also
// hostile ones), application folders, and release keys made at run time.
#include "Core/Update/InstallScript.h"
#include "TestSupport/Files.h"
#include "TestSupport/QtPrinters.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace moxly::test {

// Writes a /bin/sh script with the given body to path and makes it executable.
inline void writeScript(const QString& path, const QByteArray& body)
{
    writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

struct ZipEntry {
    enum class Kind { file, folder, symlink };
    std::string path;
    std::string content;  // a file's bytes, or a link's target
    int mode = 0644;      // permission bits, set-user and set-group included
    Kind kind = Kind::file;
};

// A zip archive of the entries, in order, written as given (no path is cleaned up).
QByteArray makeZip(const std::vector<ZipEntry>& entries);

// The entries of a good application folder: Moxly.app/, its app-info.json with id and version,
// and an executable bin/moxly.
std::vector<ZipEntry> appEntries(const std::string& id = "app.moxly.Moxly", const std::string& version = "1.5");

// Writes an installed application folder at path: app-info.json and bin/moxly with the given body
// (a /bin/sh script).
void writeAppFolder(const QString& path, const QByteArray& programBody, const QString& version = QStringLiteral("1.4"));

// Holds the install lock of the application folder at destination, as a running install does.
class HeldLock {
public:
    explicit HeldLock(const QString& destination)
        : fd_(::open(QFile::encodeName(InstallScript::lockPath(destination)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool locked() const { return locked_; }

private:
    int fd_;
    bool locked_ = false;
};

} // namespace moxly::test

#pragma once
// Helpers of the update tests: executable shell scripts, zip archives with any entries (also
// hostile ones), application folders, and release keys made at run time.
#include "TestSupport/Files.h"

#include <QFile>
#include <QString>

#include <string>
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

} // namespace moxly::test

#include "UpdateFixtures.h"

#include <QDir>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace moxly::test {

QByteArray makeZip(const std::vector<ZipEntry>& entries)
{
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
    archive_write_set_format_zip(writer.get());
    std::vector<char> buffer(16 * 1024 * 1024);
    size_t used = 0;
    if (archive_write_open_memory(writer.get(), buffer.data(), buffer.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error("cannot open the zip writer");
    for (const ZipEntry& e : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.path.c_str());
        archive_entry_set_perm(entry.get(), mode_t(e.mode));
        switch (e.kind) {
        case ZipEntry::Kind::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), la_int64_t(e.content.size()));
            break;
        case ZipEntry::Kind::folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case ZipEntry::Kind::symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), e.content.c_str());
            break;
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            throw std::runtime_error(std::string("cannot add ") + e.path + ": " + archive_error_string(writer.get()));
        if (e.kind == ZipEntry::Kind::file && !e.content.empty())
            archive_write_data(writer.get(), e.content.data(), e.content.size());
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw std::runtime_error("cannot finish the zip");
    return QByteArray(buffer.data(), qsizetype(used));
}

std::vector<ZipEntry> appEntries(const std::string& id, const std::string& version)
{
    using Kind = ZipEntry::Kind;
    return {
        {"Moxly.app/", "", 0755, Kind::folder},
        {"Moxly.app/app-info.json", R"({"id": ")" + id + R"(", "version": ")" + version + R"("})", 0644},
        {"Moxly.app/bin/", "", 0755, Kind::folder},
        {"Moxly.app/bin/moxly", "#!/bin/sh\nexit 0\n", 0775},
    };
}

void writeAppFolder(const QString& path, const QByteArray& programBody, const QString& version)
{
    writeFile(QDir(path).filePath(QStringLiteral("app-info.json")),
              R"({"id": "app.moxly.Moxly", "version": ")" + version.toUtf8() + "\"}");
    writeScript(QDir(path).filePath(QStringLiteral("bin/moxly")), programBody);
}

} // namespace moxly::test

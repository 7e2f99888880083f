#include "Core/Local/ModelCatalog.h"

#include "Core/Local/HubOrigin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <atomic>
#include <cmath>
#include <unistd.h>

namespace moxly {

namespace {

constexpr uint64_t noOverride = UINT64_MAX;
std::atomic<uint64_t> memoryOverride{noOverride};

QString attribution(const QString& upstream, const QString& holder)
{
    return upstream + QStringLiteral(" is copyright ") + holder
        + QStringLiteral(" and licensed under the Apache License 2.0. "
                         "Converted to MLX 4-bit by the mlx-community. Not modified otherwise.");
}

LocalModelSpec entry(const char* id, const char* name, const char* family, const char* blurb,
                     const char* speed, const char* repo, const char* revision, int64_t approxBytes,
                     const char* licensePath, const QString& attributionText, int minRAMGB,
                     int autoPriority)
{
    LocalModelSpec s;
    s.id = QString::fromUtf8(id);
    s.name = QString::fromUtf8(name);
    s.family = QString::fromUtf8(family);
    s.blurb = QString::fromUtf8(blurb);
    s.speed = QString::fromUtf8(speed);
    s.repo = QString::fromUtf8(repo);
    s.revision = QString::fromUtf8(revision);
    s.approxBytes = approxBytes;
    s.license = QStringLiteral("Apache-2.0");
    s.licenseURL = QUrl(HubOrigin::address(QString::fromUtf8(licensePath)));
    s.attribution = attributionText;
    s.minRAMGB = minRAMGB;
    s.autoPriority = autoPriority;
    s.manifestURL = std::nullopt;
    s.downloadURLTemplate = HubOrigin::address(QStringLiteral("/{repo}/resolve/{revision}/{path}"));
    return s;
}

} // namespace

LocalModelSpec ModelCatalog::fast()
{
    return entry("mox-fast", "Mox Fast", "Qwen2.5 1.5B (base, 4-bit)",
                 "The all-rounder. Quick on the draw and sharp with words.",
                 "Between Lite and Plus in speed and memory.", "mlx-community/Qwen2.5-1.5B-4bit",
                 "df5d0cfe2b3cab6481bc34dd4474be883bfec031", 880'000'000,
                 "/Qwen/Qwen2.5-1.5B/blob/main/LICENSE",
                 attribution(QStringLiteral("Qwen2.5-1.5B"), QStringLiteral("the Qwen team of Alibaba Cloud")),
                 8, 90);
}

LocalModelSpec ModelCatalog::lite()
{
    return entry("mox-lite", "Mox Lite", "Qwen2.5 0.5B (base, 4-bit)",
                 "Tiny and zippy. Light on memory, perfect for computers with 8 GB.",
                 "The quickest of the three; a little less clever.", "mlx-community/Qwen2.5-0.5B-4bit",
                 "8b4323d7cf06a376179d6eb5358ed1c66902529a", 292'000'000,
                 "/Qwen/Qwen2.5-0.5B/blob/main/LICENSE",
                 attribution(QStringLiteral("Qwen2.5-0.5B"), QStringLiteral("the Qwen team of Alibaba Cloud")),
                 8, 50);
}

LocalModelSpec ModelCatalog::plus()
{
    return entry("mox-plus", "Mox Plus", "Ministral 3 3B (base, 4-bit)",
                 "The big brain. Best long-range sense, for computers with room to spare.",
                 "The slowest of the three; needs roughly 2.6 GB of memory.",
                 "mlx-community/Ministral-3-3B-Base-2512-4bit", "853f50105f14039a2acba1d9d380efdecc674dd4",
                 2'800'000'000, "/mistralai/Ministral-3-3B-Base-2512/blob/main/LICENSE",
                 attribution(QStringLiteral("Ministral 3 3B Base"), QStringLiteral("Mistral AI")), 16, 70);
}

std::vector<LocalModelSpec> ModelCatalog::all() { return {fast(), lite(), plus()}; }

std::optional<LocalModelSpec> ModelCatalog::spec(const QString& id)
{
    for (auto& s : all())
        if (s.id == id)
            return s;
    return std::nullopt;
}

uint64_t ModelCatalog::physicalMemoryBytes()
{
    if (const uint64_t forced = memoryOverride.load(); forced != noOverride)
        return forced;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

void ModelCatalog::setPhysicalMemoryOverride(std::optional<uint64_t> bytes)
{
    memoryOverride.store(bytes.value_or(noOverride));
}

int ModelCatalog::physicalRAMGB(uint64_t bytes)
{
    return static_cast<int>(std::round(static_cast<double>(bytes) / 1073741824.0));
}

int ModelCatalog::physicalRAMGB() { return physicalRAMGB(physicalMemoryBytes()); }

LocalModelSpec ModelCatalog::recommended(int ramGB)
{
    const LocalModelSpec choice = ramGB > 8 ? fast() : lite();
    return spec(choice.id).value_or(fast());
}

LocalModelSpec ModelCatalog::recommended() { return recommended(physicalRAMGB()); }

QString ModelCatalog::apacheLicenseFallback()
{
    return QStringLiteral("Apache License, Version 2.0 \u2014 https://www.apache.org/licenses/LICENSE-2.0");
}

QString ModelCatalog::resourcesDirectory()
{
    if (!QCoreApplication::instance())
        return {};
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/moxly"));
}

QStringList ModelCatalog::licenseSearchPaths()
{
    QStringList paths;
    const QString resources = resourcesDirectory();
    if (!resources.isEmpty()) {
        paths << resources + QStringLiteral("/Apache-2.0.txt")
              << resources + QStringLiteral("/Licenses/Apache-2.0.txt");
    }
    paths << QStringLiteral("/usr/share/common-licenses/Apache-2.0");
    return paths;
}

QString ModelCatalog::apacheLicenseText(const QStringList& searchPaths)
{
    for (const QString& path : searchPaths) {
        if (!QFileInfo(path).isFile())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return apacheLicenseFallback();
        const QByteArray bytes = file.readAll();
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(bytes);
        if (decoder.hasError() || file.error() != QFileDevice::NoError)
            return apacheLicenseFallback();
        return text;
    }
    return apacheLicenseFallback();
}

QString ModelCatalog::apacheLicenseText() { return apacheLicenseText(licenseSearchPaths()); }

} // namespace moxly

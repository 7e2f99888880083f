#pragma once
// The three downloadable models, lookup by identifier, this machine's memory, the model to
// recommend for it, and the licence text shown with the models.
#include "Core/Local/LocalModelSpec.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace moxly {

class ModelCatalog {
public:
    // The catalog entries. Their hub addresses use the hub origin in effect (HubOrigin).
    static LocalModelSpec fast();  // "mox-fast"
    static LocalModelSpec lite();  // "mox-lite"
    static LocalModelSpec plus();  // "mox-plus"
    // [fast, lite, plus], in this order.
    static std::vector<LocalModelSpec> all();
    // A copy of the first entry whose id equals `id` exactly (case-sensitive), else none.
    static std::optional<LocalModelSpec> spec(const QString& id);

    // The installed memory in GB: bytes / 2^30, rounded to the nearest integer, halves away from zero.
    static int physicalRAMGB();
    static int physicalRAMGB(uint64_t bytes);
    // The physical memory size the operating system reports, or the override when one is set.
    static uint64_t physicalMemoryBytes();
    // Replaces the reported memory size for the whole process (tests); none restores the system's.
    static void setPhysicalMemoryOverride(std::optional<uint64_t> bytes);

    // `fast` above 8 GB of memory, otherwise `lite`.
    static LocalModelSpec recommended();
    static LocalModelSpec recommended(int ramGB);

    // The full text of the Apache License 2.0, read from the first file of licenseSearchPaths()
    // that exists; a one-line pointer to the licence's official page when none exists or the file
    // found cannot be read as UTF-8.
    static QString apacheLicenseText();
    static QString apacheLicenseText(const QStringList& searchPaths);
    // The application's resources ("Apache-2.0.txt" at their top, then in "Licenses"), then the
    // system's shared copy of the licence.
    static QStringList licenseSearchPaths();
    // "Apache License, Version 2.0 — https://www.apache.org/licenses/LICENSE-2.0".
    static QString apacheLicenseFallback();
    // <program folder>/../share/moxly, where the installation puts the application's resources.
    static QString resourcesDirectory();
};

// Sets the memory size ModelCatalog reports for its lifetime (tests).
class ScopedPhysicalMemory {
public:
    explicit ScopedPhysicalMemory(uint64_t bytes) { ModelCatalog::setPhysicalMemoryOverride(bytes); }
    ~ScopedPhysicalMemory() { ModelCatalog::setPhysicalMemoryOverride(std::nullopt); }
    ScopedPhysicalMemory(const ScopedPhysicalMemory&) = delete;
    ScopedPhysicalMemory& operator=(const ScopedPhysicalMemory&) = delete;
};

} // namespace moxly

#pragma once
// Unpacks an update archive (zip) into a private folder, entry by entry, refusing anything that
// could reach outside it: only files and folders, relative paths under one top folder, no "." or
// ".." pieces, no links, no set-user or set-group bits, bounded size and entry count, and no path
// too long for the system to name under the destination (so that all of it can be removed). Nothing
// on disk is followed through a link: every folder is opened without following one, and files are
// created new. Modes are reduced to 0755 (folders and executables) and 0644.
#include <QString>
#include <cstdint>
#include <optional>

namespace moxly {

class ArchiveUnpacker {
public:
    struct Limits {
        int64_t maxBytes = int64_t(1) << 30;  // the sum of the unpacked files
        int maxEntries = 20'000;
    };

    // Unpacks archive into destination, an existing empty folder; every entry must lie in
    // `top` (itself a folder). Answers nothing on success, else the reason. After a failure the
    // destination may hold part of the archive: the caller removes it.
    static std::optional<QString> unpack(const QString& archive, const QString& destination, const QString& top,
                                         const Limits& limits);
};

} // namespace moxly

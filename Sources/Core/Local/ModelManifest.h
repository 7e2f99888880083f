#pragma once
// "manifest.json": the list of a model's files with their sizes and hashes. Written as the last
// file of an installation; the same format serves as a ready-made remote file list.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace moxly {

struct ModelManifest {
    struct File {
        QString path;                   // relative to the model folder
        int64_t size = 0;               // exact size in bytes
        std::optional<QString> sha256;  // 64 lowercase hex digits
        std::optional<QString> gitSha1; // SHA-1 of the git blob, 40 lowercase hex digits
        std::optional<QString> url;     // absolute address to fetch the file from (https only)
        bool operator==(const File&) const = default;
    };

    QString id;
    QString revision;
    std::vector<File> files;

    bool operator==(const ModelManifest&) const = default;

    // Compact JSON; absent optional keys are left out.
    QByteArray toJson() const;
    // Decodes the JSON form. Keys are matched exactly; a missing required key, a value of the
    // wrong type, a negative size or sizes whose total does not fit in 64 bits fail with a
    // description in `error`. Unknown keys are ignored.
    static std::optional<ModelManifest> fromJson(const QByteArray& json, QString* error = nullptr);
    // Decodes a manifest read from disk: as fromJson, and every path must stay inside the model
    // folder (isSafePath).
    static std::optional<ModelManifest> fromLocalJson(const QByteArray& json, QString* error = nullptr);

    // A path that cannot leave the folder it is joined to and names the same file after a restart:
    // not empty, not starting with "/", without ".." anywhere and without control characters (NUL
    // included).
    static bool isSafePath(const QString& path);
    // The sum of the files' sizes; nothing when a size is negative or the sum overflows.
    static std::optional<int64_t> totalSize(const std::vector<File>& files);
};

} // namespace moxly

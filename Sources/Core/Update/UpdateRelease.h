#pragma once
// One release as a release source describes it.
#include <QString>
#include <QUrl>
#include <optional>

namespace moxly {

struct UpdateRelease {
    QString tag;                    // the release's tag, e.g. "v1.4.0"
    QString version;                // dotted numbers, e.g. "1.4.0"
    std::optional<QUrl> assetURL;   // the update archive (always https when present)
    std::optional<QString> sha256;  // the archive's SHA-256 in lower-case hexadecimal
    std::optional<qint64> size;     // the archive's length in bytes, when the source gives it

    bool operator==(const UpdateRelease&) const = default;
};

} // namespace moxly

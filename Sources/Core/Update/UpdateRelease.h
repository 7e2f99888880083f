#pragma once
// One release as a release source describes it, and what asking the sources for the latest came to.
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

namespace moxly {

struct UpdateRelease {
    QString tag;                    // the release's tag, e.g. "v1.4.0"
    QString version;                // dotted numbers, e.g. "1.4.0"
    std::optional<QUrl> assetURL;   // the update archive (always https when present)
    std::optional<QString> sha256;  // the archive's SHA-256 in lower-case hexadecimal
    std::optional<qint64> size;     // the archive's length in bytes, when the source gives it

    bool operator==(const UpdateRelease&) const = default;
};

struct ReleaseLookup {
    // Why no release came: no source could be reached, or one answered with an error (a status
    // other than success, or a body that is not a release).
    enum class Failure { unreachable, serverError };

    std::optional<UpdateRelease> release;
    Failure failure = Failure::unreachable; // without a release

    static ReleaseLookup found(UpdateRelease r) { return {std::move(r), Failure::unreachable}; }
    static ReleaseLookup failed(Failure f) { return {std::nullopt, f}; }
    bool operator==(const ReleaseLookup&) const = default;
};

} // namespace moxly

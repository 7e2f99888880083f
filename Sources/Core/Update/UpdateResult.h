#pragma once
// The file through which an installation reports back to the application: "update-result" in the
// logs folder, "key=value" lines. The install helper writes it (waiting, installed, failed); the
// new version marks it started at launch, which tells the helper to keep it; a later launch reads
// the outcome.
#include <QString>
#include <optional>

namespace moxly {

struct UpdateResult {
    enum class State {
        waiting,    // the helper is installing `version` and waits for it to start
        started,    // `version` has started
        installed,  // the helper kept `version`
        failed,     // the helper gave up on `version`: `reason` says why; the old version is back
        reported,   // a failure already shown; `version` is no longer installed automatically
    };

    QString version;
    State state = State::waiting;
    QString reason;

    bool operator==(const UpdateResult&) const = default;

    // "update-result" in the logs folder.
    static QString defaultPath();
    // The file's contents; nothing when it is missing, unreadable or lacks a known state or a version.
    static std::optional<UpdateResult> read(const QString& path);
    // Replaces the file at once (private, in a private folder).
    bool write(const QString& path) const;
    static bool remove(const QString& path);
};

} // namespace moxly

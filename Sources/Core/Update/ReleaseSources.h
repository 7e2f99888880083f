#pragma once
// The three places the latest release is looked up, in order: the product's release feed,
// GitHub's REST interface and GitHub's command-line client; and the two answer formats.
#include "Core/Update/UpdateConfiguration.h"
#include "Core/Update/UpdateRelease.h"

#include <QByteArray>
#include <QUrl>
#include <optional>

namespace moxly {

class ReleaseSources {
public:
    // The release asset that carries the update archive.
    static constexpr const char* archiveName = "Moxly.zip";
    // The most the release feed's answer and GitHub's release record may hold; a longer answer
    // gives no release.
    static constexpr qint64 maxFeedBytes = 64 * 1024;
    static constexpr qint64 maxRecordBytes = 1024 * 1024;

    explicit ReleaseSources(UpdateConfiguration configuration) : config_(std::move(configuration)) {}

    // Asks the sources in turn and returns the first release found; without one, whether any
    // source answered with an error or none could be reached (a client that fails tells neither).
    // Blocks the calling thread (up to the three time limits): call it from a worker thread.
    ReleaseLookup fetchLatest() const;

    // Each source on its own; nothing when it is not configured, cannot be reached, times out,
    // answers with anything but success or with a body that does not parse.
    std::optional<UpdateRelease> fromFeed() const;
    std::optional<UpdateRelease> fromGitHub() const;
    std::optional<UpdateRelease> fromCommandLineClient() const;

    // The release feed's answer: {"version", "url" (relative to feedURL or absolute), "sha256"?,
    // "size"? (the archive's length in bytes)}.
    static std::optional<UpdateRelease> parseFeed(const QByteArray& body, const QUrl& feedURL);
    // GitHub's latest-release record: "tag_name" and the asset named "Moxly.zip" (its address and
    // size).
    static std::optional<UpdateRelease> parse(const QByteArray& body);

    // "repos/<owner>/<name>/releases/latest".
    QString latestReleasePath() const;

private:
    // What one source gave: a release, or none and whether it answered with an error.
    struct Answer {
        std::optional<UpdateRelease> release;
        bool error = false;
    };
    Answer askFeed() const;
    Answer askGitHub() const;
    Answer askCommandLineClient() const;

    UpdateConfiguration config_;
};

} // namespace moxly

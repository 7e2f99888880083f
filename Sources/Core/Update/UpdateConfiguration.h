#pragma once
// Where the updater looks for releases, how long it waits for each source, the version it compares
// them with, and what a downloaded release must satisfy. The build fixes the production values;
// tests make their own.
#include "Core/Update/ArchiveUnpacker.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>

namespace moxly {

struct UpdateConfiguration {
    // The running application's version, dotted numbers.
    QString currentVersion;
    // The release feed (https, path "/releases/latest.json"); empty: the feed is not asked.
    QUrl feedURL;
    // The release repository on GitHub as owner/name; empty: neither GitHub source is asked.
    QString repository;
    // GitHub's REST interface, scheme and host; empty: only the command-line client is asked.
    QString apiOrigin;
    // Each request is cancelled when its time is up; the command-line client is stopped.
    std::chrono::milliseconds feedTimeout{15'000};
    std::chrono::milliseconds apiTimeout{15'000};
    std::chrono::milliseconds ghTimeout{30'000};
    // Where GitHub's command-line client may be installed, in the order they are tried.
    QStringList ghCandidates;

    // The key every update archive must be signed with: base64 of a raw Ed25519 public key.
    // Empty: nothing can be installed.
    QByteArray releasePublicKey;
    // The identifier a staged application's app-info.json must carry.
    QString appIdentifier;
    // Where staging folders are made; empty: the system's temporary folder.
    QString tempFolder;
    // The archive's download is cancelled when its time is up; the command-line client is stopped.
    std::chrono::milliseconds downloadTimeout{180'000};
    std::chrono::milliseconds ghDownloadTimeout{180'000};
    // The largest archive downloaded when the release does not give its size (and the most it may
    // give): 512 MiB, several times an application folder.
    qint64 maxArchiveBytes = 512LL * 1024 * 1024;
    // What an archive may unpack to.
    ArchiveUnpacker::Limits unpackLimits;

    // The values this build was configured with.
    static UpdateConfiguration build();
    // The version this build was configured with (the project's version).
    static QString buildVersion();
};

} // namespace moxly

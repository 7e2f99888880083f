#pragma once
// Downloads a release's archive and its signature into a private staging folder, verifies them
// and unpacks the new application folder there. Blocks the calling worker thread: every step has
// a time limit or a size bound.
#include "Core/Update/UpdateConfiguration.h"
#include "Core/Update/UpdateRelease.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace moxly {

struct StagedUpdate {
    QString stage;    // the staging folder
    QString bundle;   // <stage>/unpacked/Moxly.app, verified
    QString version;  // the version its app-info.json names

    bool operator==(const StagedUpdate&) const = default;
};

class UpdateStager {
public:
    static constexpr const char* stagePrefix = "moxly-stage-";
    static constexpr const char* signatureName = "Moxly.zip.sig";
    // The most a signature file may hold (it is about 90 bytes of base64).
    static constexpr qint64 maxSignatureBytes = 4096;

    // Where an archive's signature lies: its address with ".sig" after the path.
    static QUrl signatureURL(const QUrl& archive);

    // 1. a new staging folder "moxly-stage-<UUID>" (0700) in the temporary folder;
    // 2. "Moxly.zip" and "Moxly.zip.sig" from the archive's address and that address + ".sig",
    //    within downloadTimeout, or else through GitHub's client within ghDownloadTimeout; the
    //    archive no longer than the release's size (when it gives one) and maxArchiveBytes, the
    //    signature no longer than maxSignatureBytes: a transfer that goes beyond stops, and the
    //    sizes are checked again before anything reads the files;
    // 3. the archive's SHA-256 when the release gives one; 4. its signature by the release key;
    // 5. unpacked into "unpacked" (see ArchiveUnpacker); 6. "Moxly.app" holds our app-info.json
    //    naming exactly the release's version, newer than the running one, and an executable
    //    program.
    // Answers nothing when a step fails, after removing the staging folder; the reason goes to
    // the debug log and to refusal when given.
    static std::optional<StagedUpdate> downloadAndStage(const UpdateRelease& release,
                                                        const UpdateConfiguration& configuration,
                                                        QString* refusal = nullptr);
};

} // namespace moxly

#pragma once
// The exact file list of a catalog model at its pinned revision: from the hub's repository
// listing (the weights and the model files the local model needs, with sizes and hashes), or from
// a ready-made remote manifest when the spec names one.
#include "Core/Local/LocalModelSpec.h"
#include "Core/Local/ModelError.h"
#include "Core/Local/ModelManifest.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <variant>

namespace moxly {

class CancelSignal;

class HubListing {
public:
    using Result = std::variant<ModelManifest, StoreError>;

    // Files not kept in large-file storage get their git oid as a hash only up to this size.
    static constexpr int64_t gitHashLimit = 64LL * 1024 * 1024;
    // The most a listing or a remote manifest may hold (a model's is a few kilobytes); a longer
    // answer stops and fails.
    static constexpr int64_t maxBodyBytes = 8LL * 1024 * 1024;

    // Fetches and builds the file list; runs on the calling worker thread. Fails with
    // ModelError::http or badManifest, a network error, or a decoding error or a body over
    // maxBodyBytes (OtherError).
    static Result fetchManifest(const LocalModelSpec& spec, const CancelSignal* cancel = nullptr);

    // <hub origin>/api/models/<repo>/tree/<revision>.
    static QString listingAddress(const LocalModelSpec& spec);
    // The manifest made from a listing body: only plain file names that are weights or needed
    // files, smallest first; at least weights, "config.json" and "tokenizer.json".
    static Result manifestFromListing(const LocalModelSpec& spec, const QByteArray& body);
    // A remote manifest body: decoded, not empty, and every path inside the model folder.
    static Result manifestFromRemote(const QByteArray& body);
};

} // namespace moxly

#pragma once
// The errors a model download or installation can meet, and the one line of text the user reads
// for each (ModelManager::friendly).
#include <QString>

#include <cstdint>
#include <variant>

namespace moxly {

// The model store's own failures, each with the message shown to the user.
class ModelError {
public:
    enum class Kind { notEnoughSpace, http, checksum, badManifest };

    static ModelError notEnoughSpace(int64_t needed, int64_t free);
    static ModelError http(int status);
    static ModelError checksum(const QString& path);
    static ModelError badManifest();

    Kind kind() const { return kind_; }
    int64_t needed() const { return needed_; }
    int64_t free() const { return free_; }
    int status() const { return status_; }
    const QString& path() const { return path_; }

    // The text shown to the user; byte counts in decimal units of the user's locale ("1.2 GB").
    QString message() const;
    // The case and its payload, for the debug log.
    QString description() const;
    // A byte count as the windows show it: powers of 1000, one decimal, the user's locale.
    static QString formatBytes(int64_t bytes);

    bool operator==(const ModelError&) const = default;

private:
    explicit ModelError(Kind kind) : kind_(kind) {}
    Kind kind_;
    int64_t needed_ = 0;
    int64_t free_ = 0;
    int status_ = 0;
    QString path_;
};

// A failed or interrupted transfer.
struct NetworkError {
    enum class Code {
        notConnectedToInternet,
        networkConnectionLost,
        timedOut,
        cannotFindHost,
        cannotConnectToHost,
        dnsLookupFailed,
        cancelled,
        other,
    };
    Code code = Code::other;
    QString description;

    // The codes that mean the server could not be reached (the user reads the connection advice).
    bool isReachability() const;
    bool operator==(const NetworkError&) const = default;
};

// A file-system failure: creating, writing, renaming or deleting.
struct FileError {
    QString description;
    bool outOfSpace = false;  // the disk was full
    QString inTheWay;         // a file where a folder has to be made; empty for other failures
    bool operator==(const FileError&) const = default;
};

// Anything else: a body that could not be decoded, an unexpected condition.
struct OtherError {
    QString description;
    bool operator==(const OtherError&) const = default;
};

using StoreError = std::variant<ModelError, NetworkError, FileError, OtherError>;

// The error's own textual description, for the debug log.
QString describe(const StoreError& error);
// True for the cancellation of a transfer.
bool isCancellation(const StoreError& error);

} // namespace moxly

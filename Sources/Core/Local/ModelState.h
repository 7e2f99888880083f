#pragma once
// What one catalog model is doing, as the windows show it: not installed, preparing, downloading
// (bytes received of the total), verifying, installed, or failed with a message for the user.
#include <QString>

#include <cstdint>

namespace moxly {

class ModelState {
public:
    enum class Kind { downloading, failed, notInstalled, preparing, verifying, installed };

    static ModelState downloading(int64_t received, int64_t total);
    static ModelState failed(const QString& message);
    static ModelState notInstalled() { return ModelState(Kind::notInstalled); }
    static ModelState preparing() { return ModelState(Kind::preparing); }
    static ModelState verifying() { return ModelState(Kind::verifying); }
    static ModelState installed() { return ModelState(Kind::installed); }

    Kind kind() const { return kind_; }
    int64_t received() const { return received_; }  // downloading: bytes present or fetched
    int64_t total() const { return total_; }        // downloading: sum of all file sizes
    const QString& message() const { return message_; }  // failed: the friendly text

    // Downloading: the whole percentage received of the total (a total below 1 counts as 1), in
    // integers and not capped; 0 in every other state.
    int64_t percent() const;

    bool operator==(const ModelState&) const = default;
    QString debugDescription() const;

private:
    explicit ModelState(Kind kind) : kind_(kind) {}
    Kind kind_;
    int64_t received_ = 0;
    int64_t total_ = 0;
    QString message_;
};

} // namespace moxly

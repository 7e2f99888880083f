#pragma once
// One file transfer into a partial file: resumes what is already there with a range request,
// appends every received piece at once and reports the partial file's size as it grows.
#include "Core/Local/ModelError.h"

#include <QFile>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

namespace moxly {

class CancelSignal;

class FileFetch {
public:
    // destination: the file's staging path followed by ".part".
    FileFetch(QUrl url, QString destination, int64_t expectedSize, std::function<void(int64_t)> onProgress);

    // Runs the transfer on the calling worker thread. Answers none once the partial file holds
    // exactly expectedSize bytes; otherwise the failure (ModelError::http, checksum with the
    // file's name when the byte count comes out wrong, a network or file error, or the
    // cancellation).
    std::optional<StoreError> run(const CancelSignal* cancel = nullptr);

    const QUrl& url() const { return url_; }
    const QString& destination() const { return destination_; }

private:
    enum class Pass { done, restart };
    Pass transfer(const CancelSignal* cancel, std::optional<StoreError>& failure);
    QString fileName() const;
    void truncate();

    QUrl url_;
    QString destination_;
    int64_t expectedSize_;
    std::function<void(int64_t)> onProgress_;
    QFile handle_;
    int64_t written_ = 0;
};

} // namespace moxly

#include "Core/Local/FileFetch.h"

#include "Core/Local/HubRequest.h"

#include <QFileInfo>
#include <QNetworkReply>

#include <cerrno>

namespace moxly {

namespace {

FileError fileError(const QFile& file, const QString& what, int err)
{
    return FileError{QStringLiteral("%1 %2: %3").arg(what, file.fileName(), file.errorString()),
                     err == ENOSPC || err == EDQUOT};
}

// N of a "Content-Range: bytes N-M/T" header, or none.
std::optional<int64_t> rangeStart(const QByteArray& header)
{
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes "))
        return std::nullopt;
    const qsizetype dash = value.indexOf('-', 6);
    if (dash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 start = value.mid(6, dash - 6).toLongLong(&ok);
    return ok ? std::optional<int64_t>(start) : std::nullopt;
}

} // namespace

FileFetch::FileFetch(QUrl url, QString destination, int64_t expectedSize, std::function<void(int64_t)> onProgress)
    : url_(std::move(url)), destination_(std::move(destination)), expectedSize_(expectedSize),
      onProgress_(std::move(onProgress))
{
}

QString FileFetch::fileName() const
{
    QString name = QFileInfo(destination_).fileName();
    if (name.endsWith(QLatin1String(".part")))
        name.chop(5);
    return name;
}

void FileFetch::truncate()
{
    handle_.resize(0);
    handle_.seek(0);
    written_ = 0;
}

std::optional<StoreError> FileFetch::run(const CancelSignal* cancel)
{
    // A partial file longer than the file cannot be resumed: start again.
    const QFileInfo existing(destination_);
    int64_t start = existing.exists() ? existing.size() : 0;
    if (start > expectedSize_) {
        QFile::remove(destination_);
        start = 0;
    }
    if (start == 0 || start == expectedSize_) {
        // Create the file (or keep it as it is), so that even an empty file is there at the end.
        QFile create(destination_);
        if (!create.open(QIODevice::WriteOnly | QIODevice::Append)) {
            const int err = errno;
            return fileError(create, QStringLiteral("Cannot create"), err);
        }
    }
    if (start == expectedSize_) {
        if (onProgress_)
            onProgress_(start);
        return std::nullopt;
    }

    handle_.setFileName(destination_);
    if (!handle_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        const int err = errno;
        return fileError(handle_, QStringLiteral("Cannot open"), err);
    }
    written_ = start;

    std::optional<StoreError> failure;
    // A server that answers a resumed request with the wrong part gets one fresh, whole request.
    Pass pass = transfer(cancel, failure);
    if (pass == Pass::restart && !failure)
        pass = transfer(cancel, failure);
    if (pass == Pass::restart && !failure)
        failure = NetworkError{NetworkError::Code::other, QStringLiteral("the server sent the wrong part of the file")};
    handle_.close();

    if (failure)
        return failure;
    if (written_ == expectedSize_)
        return std::nullopt;
    return ModelError::checksum(fileName());
}

FileFetch::Pass FileFetch::transfer(const CancelSignal* cancel, std::optional<StoreError>& failure)
{
    const int64_t offset = written_;
    QNetworkRequest request = HubRequest::make(url_);
    request.setRawHeader("User-Agent", "Moxly");
    // Sizes and ranges count the bytes of the file itself, never of a compressed form.
    request.setRawHeader("Accept-Encoding", "identity");
    if (offset > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(qint64(offset)) + "-");

    if (onProgress_)
        onProgress_(written_);

    bool restart = false;
    const auto onResponse = [&](int status, const QNetworkReply& reply) {
        switch (status) {
        case 200:
            // The server ignored the range and sends the whole file.
            if (written_ > 0)
                truncate();
            return HubRequest::Action::proceed;
        case 206:
            if (rangeStart(reply.rawHeader("Content-Range")) == offset)
                return HubRequest::Action::proceed;
            // Bytes from another offset would corrupt the file: drop it and ask for all of it.
            truncate();
            restart = true;
            return HubRequest::Action::stop;
        case 416:
            failure = ModelError::http(416);
            handle_.close();
            QFile::remove(destination_);
            return HubRequest::Action::stop;
        default:
            failure = ModelError::http(status);
            return HubRequest::Action::stop;
        }
    };
    const auto onData = [&](const QByteArray& piece) {
        if (!handle_.isOpen())
            return HubRequest::Action::stop;
        if (written_ + piece.size() > expectedSize_) {
            // More than the file holds: the server sends something else.
            failure = ModelError::checksum(fileName());
            return HubRequest::Action::stop;
        }
        errno = 0;
        if (handle_.write(piece) != piece.size()) {
            const int err = errno;
            failure = fileError(handle_, QStringLiteral("Cannot write"), err);
            return HubRequest::Action::stop;
        }
        written_ += piece.size();
        if (onProgress_)
            onProgress_(written_);
        return HubRequest::Action::proceed;
    };
    const std::optional<NetworkError> error = HubRequest::get(request, cancel, onResponse, onData);
    if (error && !(failure && !isCancellation(*error)))
        failure = *error;
    return restart && !failure ? Pass::restart : Pass::done;
}

} // namespace moxly

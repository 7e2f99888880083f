#include "Core/Local/ModelError.h"

#include <QLocale>

namespace moxly {

ModelError ModelError::notEnoughSpace(int64_t needed, int64_t free)
{
    ModelError e(Kind::notEnoughSpace);
    e.needed_ = needed;
    e.free_ = free;
    return e;
}

ModelError ModelError::http(int status)
{
    ModelError e(Kind::http);
    e.status_ = status;
    return e;
}

ModelError ModelError::checksum(const QString& path)
{
    ModelError e(Kind::checksum);
    e.path_ = path;
    return e;
}

ModelError ModelError::badManifest() { return ModelError(Kind::badManifest); }

QString ModelError::formatBytes(int64_t bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString ModelError::message() const
{
    switch (kind_) {
    case Kind::notEnoughSpace:
        return QStringLiteral("Not enough free disk space: this needs about %1 and only %2 is free.")
            .arg(formatBytes(needed_), formatBytes(free_));
    case Kind::http:
        if (status_ == 401 || status_ == 403 || status_ == 404)
            return QStringLiteral("The download server couldn't find this model (HTTP %1).").arg(status_);
        if (status_ == 429 || status_ >= 500)
            return QStringLiteral("The download server is busy right now (HTTP %1). Try again in a minute.").arg(status_);
        return QStringLiteral("The download server refused the request (HTTP %1).").arg(status_);
    case Kind::checksum:
        return path_ + QStringLiteral(" didn't match its checksum, so it was discarded. Try downloading again.");
    case Kind::badManifest:
        return QStringLiteral("The model's file list looked wrong, so nothing was downloaded.");
    }
    return {};
}

QString ModelError::description() const
{
    switch (kind_) {
    case Kind::notEnoughSpace:
        return QStringLiteral("notEnoughSpace(needed: %1, free: %2)").arg(needed_).arg(free_);
    case Kind::http:
        return QStringLiteral("http(%1)").arg(status_);
    case Kind::checksum:
        return QStringLiteral("checksum(\"%1\")").arg(path_);
    case Kind::badManifest:
        return QStringLiteral("badManifest");
    }
    return {};
}

bool NetworkError::isReachability() const
{
    switch (code) {
    case Code::notConnectedToInternet:
    case Code::networkConnectionLost:
    case Code::timedOut:
    case Code::cannotFindHost:
    case Code::cannotConnectToHost:
    case Code::dnsLookupFailed:
        return true;
    case Code::cancelled:
    case Code::other:
        return false;
    }
    return false;
}

QString describe(const StoreError& error)
{
    struct Visitor {
        QString operator()(const ModelError& e) const { return QStringLiteral("ModelError.") + e.description(); }
        QString operator()(const NetworkError& e) const
        {
            return QStringLiteral("NetworkError(%1): %2").arg(int(e.code)).arg(e.description);
        }
        QString operator()(const FileError& e) const
        {
            return QStringLiteral("FileError%1: %2").arg(e.outOfSpace ? QStringLiteral("(out of space)") : QString(), e.description);
        }
        QString operator()(const OtherError& e) const { return e.description; }
    };
    return std::visit(Visitor{}, error);
}

bool isCancellation(const StoreError& error)
{
    const auto* network = std::get_if<NetworkError>(&error);
    return network && network->code == NetworkError::Code::cancelled;
}

} // namespace moxly

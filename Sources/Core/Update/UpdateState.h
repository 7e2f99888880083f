#pragma once
// What the updater is doing or has found. Two states are equal when their cases and carried texts
// are.
#include <QMetaType>
#include <QString>

namespace moxly {

class UpdateState {
public:
    enum class Kind { idle, checking, upToDate, available, downloading, ready, failed };

    // Nothing known yet, or an automatic check found nothing.
    static UpdateState idle() { return UpdateState(Kind::idle, {}); }
    static UpdateState checking() { return UpdateState(Kind::checking, {}); }
    // The last check found no newer release.
    static UpdateState upToDate() { return UpdateState(Kind::upToDate, {}); }
    // A newer release was found and is not being downloaded.
    static UpdateState available(const QString& version) { return UpdateState(Kind::available, version); }
    static UpdateState downloading(const QString& version) { return UpdateState(Kind::downloading, version); }
    // The release is staged and verified; installing it needs a relaunch.
    static UpdateState ready(const QString& version) { return UpdateState(Kind::ready, version); }
    // The last operation the user saw failed with this message.
    static UpdateState failed(const QString& message) { return UpdateState(Kind::failed, message); }

    UpdateState() = default;
    Kind kind() const { return kind_; }
    // The version of available, downloading and ready; empty otherwise.
    QString version() const;
    // The message of failed; empty otherwise.
    QString message() const;

    bool operator==(const UpdateState&) const = default;
    QString debugDescription() const;

private:
    UpdateState(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_ = Kind::idle;
    QString text_;
};

} // namespace moxly

Q_DECLARE_METATYPE(moxly::UpdateState)

#include "Core/Local/ModelState.h"

#include "Support/Arithmetic.h"

namespace moxly {

ModelState ModelState::downloading(int64_t received, int64_t total)
{
    ModelState s(Kind::downloading);
    s.received_ = received;
    s.total_ = total;
    return s;
}

ModelState ModelState::failed(const QString& message)
{
    ModelState s(Kind::failed);
    s.message_ = message;
    return s;
}

int64_t ModelState::percent() const { return kind_ == Kind::downloading ? wholePercent(received_, total_) : 0; }

QString ModelState::debugDescription() const
{
    switch (kind_) {
    case Kind::downloading:
        return QStringLiteral("downloading(%1/%2)").arg(received_).arg(total_);
    case Kind::failed:
        return QStringLiteral("failed(%1)").arg(message_);
    case Kind::notInstalled:
        return QStringLiteral("notInstalled");
    case Kind::preparing:
        return QStringLiteral("preparing");
    case Kind::verifying:
        return QStringLiteral("verifying");
    case Kind::installed:
        return QStringLiteral("installed");
    }
    return {};
}

} // namespace moxly

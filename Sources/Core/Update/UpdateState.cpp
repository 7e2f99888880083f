#include "Core/Update/UpdateState.h"

namespace moxly {

QString UpdateState::version() const
{
    const bool carriesVersion = kind_ == Kind::available || kind_ == Kind::downloading || kind_ == Kind::ready;
    return carriesVersion ? text_ : QString();
}

QString UpdateState::message() const { return kind_ == Kind::failed ? text_ : QString(); }

QString UpdateState::debugDescription() const
{
    switch (kind_) {
    case Kind::idle:
        return QStringLiteral("idle");
    case Kind::checking:
        return QStringLiteral("checking");
    case Kind::upToDate:
        return QStringLiteral("upToDate");
    case Kind::available:
        return QStringLiteral("available(%1)").arg(text_);
    case Kind::downloading:
        return QStringLiteral("downloading(%1)").arg(text_);
    case Kind::ready:
        return QStringLiteral("ready(%1)").arg(text_);
    case Kind::failed:
        return QStringLiteral("failed(%1)").arg(text_);
    }
    return {};
}

} // namespace moxly

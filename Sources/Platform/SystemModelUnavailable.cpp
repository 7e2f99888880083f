#include "Platform/SystemModelUnavailable.h"

namespace moxly {

namespace {

class UnavailableSession final : public SystemModelSession {
public:
    void prewarm() override {}
    SystemModel::Response respond(const QString&, const SystemModel::Options&, const CancelToken& cancel) override
    {
        if (cancel.isCancelled())
            return SystemModel::Response::cancelled();
        return SystemModel::Response::failed(QStringLiteral("No on-device system model on this system."));
    }
};

} // namespace

SystemModel::Availability SystemModelUnavailable::availability() const
{
    return Availability::unavailable(UnavailableReason::notEligible);
}

std::unique_ptr<SystemModelSession> SystemModelUnavailable::session(const SystemModelTranscript&)
{
    return std::make_unique<UnavailableSession>();
}

} // namespace moxly

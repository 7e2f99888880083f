#pragma once
// The system model on platforms without one: never available (the device is not eligible), and a
// session answers every prompt with an error.
#include "Platform/SystemModel.h"

namespace moxly {

class SystemModelUnavailable final : public SystemModel {
public:
    Availability availability() const override;
    std::unique_ptr<SystemModelSession> session(const SystemModelTranscript& transcript) override;
};

} // namespace moxly

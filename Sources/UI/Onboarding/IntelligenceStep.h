#pragma once
// The engine page: whether the completion engine is ready (read again every 1.5 s), the offer of
// the recommended model while no downloaded model is installed (following the model store at
// once), and the privacy line.
#include "Core/Completion/CompletionEngine.h"
#include "UI/Onboarding/StepScaffold.h"

namespace moxly {

class ModelOfferCard;
class SettingRow;
struct OnboardingServices;

class IntelligenceStep : public StepScaffold {
    Q_OBJECT
public:
    static constexpr int64_t pollMs = 1500;

    explicit IntelligenceStep(const OnboardingServices& services, QWidget* parent = nullptr);

    SettingRow* statusRow() const { return status_; }
    ModelOfferCard* offerCard() const { return offer_; }

private:
    void refresh();

    const OnboardingServices& services_;
    CompletionEngine::Status engine_;
    SettingRow* status_;
    ModelOfferCard* offer_;
};

} // namespace moxly

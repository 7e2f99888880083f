#pragma once
// The onboarding window's services over fakes, on top of GalleryServices: a simulated desktop
// (its trust and screen access are what the pages ask; the requests prompt there and open their
// addresses in the recording opener), an event tap and an Accessibility text source on it, a
// scripted model store, an engine status and a system model's that tests set, and practice services that record what
// the practice field asks of the completion controller.
//
//     OnboardingGalleryServices fake;
//     fake.sim.setTrusted(false);
//     OnboardingView view(fake.services, [] {});
#include "Core/Field/AXTextSource.h"
#include "Core/Field/KeyTap.h"
#include "Platform/Sim/SimDesktop.h"
#include "UI/Design/PermissionRequests.h"
#include "UI/Gallery/FakeModelStore.h"
#include "UI/Gallery/GalleryServices.h"
#include "UI/Gallery/FixedScreens.h"
#include "UI/Onboarding/OnboardingServices.h"
#include "UI/Practice/PracticeServices.h"

#include <memory>

namespace moxly {

class OnboardingGalleryServices {
public:
    OnboardingGalleryServices();
    OnboardingGalleryServices(const OnboardingGalleryServices&) = delete;
    OnboardingGalleryServices& operator=(const OnboardingGalleryServices&) = delete;

    // An engine that cannot answer yet: no system model, no downloaded model.
    static CompletionEngine::Status unavailableStatus();

    GalleryServices base;
    SimDesktop sim;
    KeyTap tap{sim.events()};
    AXTextSource axSource{sim, base.clock};
    DesktopPermissionRequests permissions{sim};
    FakeModelStore models;
    CompletionEngine::Status status = unavailableStatus();
    // As on Linux: no system model.
    CompletionEngine::AppleStatus appleStatus = CompletionEngine::AppleStatus::notEligible;
    FixedScreens screens{{{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}}};
    // The source the practice field registered (held weakly, as the controller holds it).
    std::weak_ptr<LocalTextSource> practiceSource;
    PracticeServices practice;
    OnboardingServices services;
};

} // namespace moxly

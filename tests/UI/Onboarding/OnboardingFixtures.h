#pragma once
// An onboarding view over the gallery's fakes (a simulated desktop with Notes in front) and ways
// to walk it and look at its pages.
#include "Core/Settings/Settings.h"
#include "UI/Components/BrandButton.h"
#include "UI/Gallery/OnboardingGalleryServices.h"
#include "UI/Onboarding/OnboardingBar.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Support/UiProbe.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <memory>

namespace moxly {

class OnboardingTest : public ::testing::Test {
protected:
    using Step = OnboardingView::Step;

    OnboardingTest() { fake.sim.activate(fake.sim.addApp(QStringLiteral("Notes"), QStringLiteral("com.apple.Notes"))); }

    // Makes the view and shows it (offscreen).
    OnboardingView& open()
    {
        view = std::make_unique<OnboardingView>(fake.services, [this] { ++finishes; });
        test::grab(*view, OnboardingView::contentSize);
        return *view;
    }

    // Presses the primary button until the step is reached (the permission must allow it).
    template <typename Page = QWidget>
    Page& walkTo(Step step)
    {
        if (!view)
            open();
        while (view->step() != step) {
            const Step before = view->step();
            primary()->click();
            if (view->step() == before) {
                ADD_FAILURE() << "stuck on step " << int(before);
                break;
            }
        }
        settle();
        auto* page = qobject_cast<Page*>(view->page());
        EXPECT_TRUE(page);
        return *page;
    }

    BrandButton* primary() const { return view->bar()->primaryButton(); }
    BrandButton* back() const { return view->bar()->backButton(); }
    BrandButton* skip() const { return view->bar()->skipButton(); }

    // Return as the window would deliver it: to the focused widget, up through its parents.
    void pressReturn(QWidget* target = nullptr)
    {
        if (!target)
            target = view->focusWidget() ? view->focusWidget() : view.get();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(target, &press);
    }

    // Runs queued work, then frees what was given up for deletion (pages whose slide ended).
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::UiScope ui;
    OnboardingGalleryServices fake;
    Settings& settings = fake.base.settings();
    std::unique_ptr<OnboardingView> view;
    int finishes = 0;
};

} // namespace moxly

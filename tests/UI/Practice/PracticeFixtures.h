#pragma once
// The practice views over the gallery's fakes and the offscreen screens, with the completion
// controller replaced by a recorder of what the views ask of it.
#include "Core/Field/LocalTextSource.h"
#include "Platform/ScreensQt.h"
#include "UI/Gallery/GalleryServices.h"
#include "UI/Practice/AppKeyBridge.h"
#include "UI/Practice/PracticeServices.h"

#include <QCoreApplication>
#include <QList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace moxly::test {

struct RecordingPractice {
    GalleryServices fake;
    ScreensQt screens;
    // The registered source, held weakly as the controller holds it, and how often one was set.
    std::weak_ptr<LocalTextSource> registered;
    int registrations = 0;
    QList<int64_t> refreshes;

    ~RecordingPractice() { AppKeyBridge::uninstall(); }

    PracticeServices services(KeyTap* keyTap = nullptr)
    {
        PracticeServices s;
        s.ui = &fake.services;
        s.screens = &screens;
        s.keyTap = keyTap;
        s.setLocalSource = [this](const std::shared_ptr<LocalTextSource>& source) {
            registered = source;
            ++registrations;
        };
        s.scheduleRefresh = [this](int64_t ms) { refreshes.append(ms); };
        return s;
    }
    // The refreshes asked for since the last call.
    QList<int64_t> takeRefreshes() { return std::exchange(refreshes, {}); }
};

// Shows the window and makes it the active one.
inline void activate(QWidget& window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QCoreApplication::processEvents();
}

} // namespace moxly::test

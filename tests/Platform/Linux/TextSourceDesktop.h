#pragma once
// The desktop a text source needs on the session, for tests of the source over the bus's backend
// alone: the session's accessibility backend, Qt's screens and a workspace, either the test's own
// or one whose front application the test names. Nothing else is asked for.
#include "DesktopSessionFixtures.h"
#include "Platform/Desktop.h"
#include "Platform/Linux/AccessibilityAtspi.h"
#include "Platform/ScreensQt.h"
#include "Platform/Workspace.h"
#include <QCoreApplication>
#include <cstdlib>
#include <optional>

namespace moxly::test {

class TextSourceDesktop final : public Desktop {
public:
    // The front application is `front` until setFront() names another.
    explicit TextSourceDesktop(std::optional<RunningApplication> front = std::nullopt) : workspace_(&fixed_)
    {
        fixed_.front = std::move(front);
    }
    explicit TextSourceDesktop(Workspace& workspace) : workspace_(&workspace) {}
    TextSourceDesktop(const TextSourceDesktop&) = delete;
    TextSourceDesktop& operator=(const TextSourceDesktop&) = delete;

    void setFront(std::optional<RunningApplication> front) { fixed_.front = std::move(front); }

    Accessibility& accessibility() override { return DesktopSession::accessibility(); }
    Workspace& workspace() override { return *workspace_; }
    Screens& screens() override { return screens_; }
    Events& events() override { std::abort(); }
    WindowList& windows() override { std::abort(); }
    TextRecognizer& textRecognizer() override { std::abort(); }
    Pasteboard& pasteboard() override { std::abort(); }

private:
    struct FixedWorkspace final : Workspace {
        std::optional<RunningApplication> front;
        std::optional<RunningApplication> frontmostApplication() override { return front; }
        int32_t ownProcessId() override { return int32_t(QCoreApplication::applicationPid()); }
        QList<RunningApplication> runningApplications() override { return {}; }
    };

    FixedWorkspace fixed_;
    Workspace* workspace_;
    ScreensQt screens_;
};

} // namespace moxly::test

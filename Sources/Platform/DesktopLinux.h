#pragma once
// The desktop of a Linux session, with what Linux can answer here: the screens and the clipboard
// from Qt, this application's own activation, and text recognition with Tesseract. There is no
// Accessibility backend yet: the process reports that it is not trusted, no element answers, and no
// event tap can be created.
#include "Platform/Desktop.h"
#include <memory>

namespace moxly {

class DesktopLinux final : public Desktop {
public:
    // Must be created on the main thread, after the application object.
    DesktopLinux();
    ~DesktopLinux() override;

    Accessibility& accessibility() override;
    Workspace& workspace() override;
    Events& events() override;
    Screens& screens() override;
    WindowList& windows() override;
    TextRecognizer& textRecognizer() override;
    Pasteboard& pasteboard() override;

private:
    struct Parts;
    std::unique_ptr<Parts> p_;
};

} // namespace moxly

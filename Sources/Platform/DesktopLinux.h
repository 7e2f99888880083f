#pragma once
// The desktop of a Linux session: fields through the accessibility bus (AT-SPI2; trusted once
// accessibility is switched on there), keys, the workspace and window capture through X11 when
// there is an X display, the screens and the clipboard from Qt, and text recognition with
// Tesseract. Without a session bus the process is not trusted and no element answers; without an
// X display no key can be seen or posted, and only this application itself can be seen.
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

#pragma once
// The desktop the program lives on: every service of the windowing system that the focused-field
// access, the context capture and the completion pipeline use. Services take a Desktop& in their
// constructors; shared() is the one of the running system, and tests build a SimDesktop.
#include "Platform/Accessibility.h"
#include "Platform/Events.h"
#include "Platform/Pasteboard.h"
#include "Platform/Screens.h"
#include "Platform/TextRecognizer.h"
#include "Platform/WindowList.h"
#include "Platform/Workspace.h"

namespace moxly {

class Desktop {
public:
    virtual ~Desktop() = default;
    virtual Accessibility& accessibility() = 0;
    virtual Workspace& workspace() = 0;
    virtual Events& events() = 0;
    virtual Screens& screens() = 0;
    virtual WindowList& windows() = 0;
    virtual TextRecognizer& textRecognizer() = 0;
    virtual Pasteboard& pasteboard() = 0;

    // The desktop of the running system, created on first use. The first use must be on the main
    // thread (the application shell does so at start-up).
    static Desktop& shared();
};

} // namespace moxly

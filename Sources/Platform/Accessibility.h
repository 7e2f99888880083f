#pragma once
// The Accessibility service of the desktop: whether this process may use it, the system-wide
// element, application elements and observers.
#include "Platform/AXElement.h"
#include <cstdint>
#include <memory>

namespace moxly {

class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether the user has granted this process Accessibility access.
    virtual bool isProcessTrusted() = 0;
    // The same question, asking the system to show its own permission prompt when the answer is no.
    virtual bool isProcessTrustedWithPrompt() = 0;

    // The system-wide element: created once, kept for the life of the desktop, safe against
    // concurrent first use. Its messaging time-out is the default of every element that has none.
    virtual AXElement systemWide() = 0;
    // A new reference to the application element of a process (without a time-out of its own).
    virtual AXElement application(int32_t pid) = 0;
    // An observer of the process's notifications. Fails when the process refuses or is not
    // reachable, or when this process is not trusted.
    virtual AXResult<std::shared_ptr<AXObserver>> createObserver(int32_t pid, AXObserver::Callback callback) = 0;
};

} // namespace moxly

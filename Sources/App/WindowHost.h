#pragma once
// Where the shell's windows live: creates, raises and closes the top-level windows, asks the user
// short questions and keeps the activation policy. The Qt host serves the running program; tests
// pass a recording one.
#include "App/WindowSpec.h"

#include <QString>
#include <functional>

class QWidget;

namespace moxly {

// Accessory: no window of the application is open (no taskbar entry is asked for); regular: at
// least one is.
enum class ActivationPolicy { accessory, regular };

class WindowHost {
public:
    using Content = std::function<QWidget*()>;
    virtual ~WindowHost() = default;

    // Brings the application to the front, taking the focus from other applications.
    virtual void activate() = 0;
    // Creates the window of `spec` around content(), centres it and shows it in front.
    // `closing` runs once, when the window begins to close (by the user or through close()).
    virtual void open(const WindowSpec& spec, Content content, std::function<void()> closing) = 0;
    // Makes the open window under `key` the active window in front.
    virtual void raise(const QString& key) = 0;
    virtual void close(const QString& key) = 0;
    // Asks a yes-or-no question without blocking: `accept` runs on the main thread only when the
    // user chooses the button titled `acceptTitle` (the other one is "Cancel").
    virtual void confirm(const QString& question, const QString& acceptTitle, std::function<void()> accept) = 0;

    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
};

} // namespace moxly

#pragma once
// The windows of the running program: Qt top-level widgets, one per key.
#include "App/ShellWindow.h"
#include "App/WindowHost.h"

#include <QHash>
#include <QPointer>

namespace moxly {

class QtWindowHost final : public WindowHost {
public:
    // `quit` is what each window's Ctrl+Q does, `showSettings` its Ctrl+,.
    explicit QtWindowHost(std::function<void()> quit, std::function<void()> showSettings = {});
    ~QtWindowHost() override;

    void activate() override;
    void open(const WindowSpec& spec, Content content, std::function<void()> closing) override;
    void raise(const QString& key) override;
    void close(const QString& key) override;
    void confirm(const QString& question, const QString& acceptTitle, std::function<void()> accept) override;
    void setActivationPolicy(ActivationPolicy policy) override { policy_ = policy; }
    ActivationPolicy activationPolicy() const override { return policy_; }

    // The open window under a key, or null.
    ShellWindow* window(const QString& key) const;

private:
    std::function<void()> quit_;
    std::function<void()> showSettings_;
    QHash<QString, QPointer<ShellWindow>> windows_;
    ActivationPolicy policy_ = ActivationPolicy::accessory;
};

} // namespace moxly

#pragma once
// Element references and observers of the simulated desktop.
#include "Platform/Sim/SimCore.h"
#include <atomic>

namespace moxly {

class SimElementRef final : public AXElementRef {
public:
    SimElementRef(std::weak_ptr<SimCore> core, SimCore* identity, uint64_t id)
        : core_(std::move(core)), identity_(identity), id_(id) {}

    AXResult<AXValue> attribute(const QString& name) override;
    AXResult<QStringList> attributeNames() override;
    AXResult<QStringList> parameterizedAttributeNames() override;
    AXResult<AXValue> parameterizedAttribute(const QString& name, const AXValue& parameter) override;
    AXResult<bool> isSettable(const QString& name) override;
    AXError setAttribute(const QString& name, const AXValue& value) override;
    AXError setMessagingTimeout(double seconds) override;
    AXResult<int32_t> pid() override;
    bool isEqual(const AXElementRef& other) const override;
    size_t hash() const override;

    uint64_t id() const { return id_; }
    SimCore* identity() const { return identity_; }

private:
    // Runs one call under the core's lock, then moves the attached clock by any time-out it took.
    template <typename R, typename F>
    R call(R gone, F&& fn);

    std::weak_ptr<SimCore> core_;
    SimCore* identity_;
    uint64_t id_;
    std::atomic<double> timeout_{0};
};

class SimObserver final : public AXObserver, public std::enable_shared_from_this<SimObserver> {
public:
    SimObserver(std::weak_ptr<SimCore> core, int32_t pid, Callback callback)
        : core_(std::move(core)), pid_(pid), callback_(std::move(callback)) {}

    AXError addNotification(const AXElement& element, const QString& notification) override;
    AXError removeNotification(const AXElement& element, const QString& notification) override;
    void schedule() override { scheduled_ = true; }
    void unschedule() override { scheduled_ = false; }

    bool isScheduled() const { return scheduled_; }
    const Callback& callback() const { return callback_; }

private:
    std::weak_ptr<SimCore> core_;
    int32_t pid_;
    Callback callback_;
    std::atomic<bool> scheduled_{false};
};

} // namespace moxly

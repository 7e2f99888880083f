#pragma once
// One element of another application's interface, as the Accessibility layer exposes it, and the
// observer that reports its notifications. An AXElement is a cheap handle: copies refer to the same
// element reference (and share its messaging time-out). Equality and hash follow the platform's
// element identity: two handles to the same on-screen element are equal and hash alike.
#include "Platform/AXValue.h"
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace moxly {

// The result of one call: an error code and, when it is Success, the value.
template <typename T>
struct AXResult {
    AXError error = AXError::Failure;
    T value{};
    bool ok() const { return error == AXError::Success; }
};

// What a backend implements for one element reference. Every call may block up to the element's
// messaging time-out and may run on any thread.
class AXElementRef {
public:
    virtual ~AXElementRef() = default;
    virtual AXResult<AXValue> attribute(const QString& name) = 0;
    virtual AXResult<QStringList> attributeNames() = 0;
    virtual AXResult<QStringList> parameterizedAttributeNames() = 0;
    virtual AXResult<AXValue> parameterizedAttribute(const QString& name, const AXValue& parameter) = 0;
    virtual AXResult<bool> isSettable(const QString& name) = 0;
    virtual AXError setAttribute(const QString& name, const AXValue& value) = 0;
    // Seconds; 0 returns the element to the process default.
    virtual AXError setMessagingTimeout(double seconds) = 0;
    virtual AXResult<int32_t> pid() = 0;
    virtual bool isEqual(const AXElementRef& other) const = 0;
    virtual size_t hash() const = 0;
};

class AXElement {
public:
    AXElement() = default;
    explicit AXElement(std::shared_ptr<AXElementRef> ref) : ref_(std::move(ref)) {}

    bool isNull() const { return !ref_; }
    explicit operator bool() const { return bool(ref_); }

    AXResult<AXValue> attribute(const QString& name) const;
    AXResult<QStringList> attributeNames() const;
    AXResult<QStringList> parameterizedAttributeNames() const;
    AXResult<AXValue> parameterizedAttribute(const QString& name, const AXValue& parameter) const;
    AXResult<bool> isSettable(const QString& name) const;
    AXError setAttribute(const QString& name, const AXValue& value) const;
    AXError setMessagingTimeout(double seconds) const;
    AXResult<int32_t> pid() const;

    // Identity of the element (not of the handle); a null handle equals only a null handle and
    // hashes to 0.
    bool operator==(const AXElement& other) const;
    bool operator!=(const AXElement& other) const { return !(*this == other); }
    size_t hash() const;

    const std::shared_ptr<AXElementRef>& ref() const { return ref_; }

private:
    std::shared_ptr<AXElementRef> ref_;
};

// Reports the notifications registered with it. The callback runs on the main thread, and only
// while the observer is scheduled there (between schedule() and unschedule()). Dropping the last
// reference to the observer stops every delivery.
class AXObserver {
public:
    using Callback = std::function<void(const AXElement& element, const QString& notification)>;
    virtual ~AXObserver() = default;
    virtual AXError addNotification(const AXElement& element, const QString& notification) = 0;
    virtual AXError removeNotification(const AXElement& element, const QString& notification) = 0;
    // Adds or removes the observer's source on the main thread's event loop.
    virtual void schedule() = 0;
    virtual void unschedule() = 0;
};

} // namespace moxly

template <>
struct std::hash<moxly::AXElement> {
    size_t operator()(const moxly::AXElement& e) const noexcept { return e.hash(); }
};

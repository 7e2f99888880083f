#include "Platform/AXElement.h"

namespace moxly {

namespace {
template <typename T>
AXResult<T> invalid()
{
    return {AXError::InvalidUIElement, T{}};
}
} // namespace

AXResult<AXValue> AXElement::attribute(const QString& name) const
{
    return ref_ ? ref_->attribute(name) : invalid<AXValue>();
}

AXResult<QStringList> AXElement::attributeNames() const
{
    return ref_ ? ref_->attributeNames() : invalid<QStringList>();
}

AXResult<QStringList> AXElement::parameterizedAttributeNames() const
{
    return ref_ ? ref_->parameterizedAttributeNames() : invalid<QStringList>();
}

AXResult<AXValue> AXElement::parameterizedAttribute(const QString& name, const AXValue& parameter) const
{
    return ref_ ? ref_->parameterizedAttribute(name, parameter) : invalid<AXValue>();
}

AXResult<bool> AXElement::isSettable(const QString& name) const
{
    return ref_ ? ref_->isSettable(name) : invalid<bool>();
}

AXError AXElement::setAttribute(const QString& name, const AXValue& value) const
{
    return ref_ ? ref_->setAttribute(name, value) : AXError::InvalidUIElement;
}

AXError AXElement::setMessagingTimeout(double seconds) const
{
    return ref_ ? ref_->setMessagingTimeout(seconds) : AXError::InvalidUIElement;
}

AXResult<int32_t> AXElement::pid() const
{
    return ref_ ? ref_->pid() : invalid<int32_t>();
}

bool AXElement::operator==(const AXElement& other) const
{
    if (!ref_ || !other.ref_)
        return !ref_ && !other.ref_;
    return ref_ == other.ref_ || ref_->isEqual(*other.ref_);
}

size_t AXElement::hash() const
{
    return ref_ ? ref_->hash() : 0;
}

} // namespace moxly

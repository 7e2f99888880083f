#include "Core/Field/AX.h"
#include <algorithm>

namespace moxly::AX {

namespace {
std::optional<AXValue> read(const AXElement& e, const QString& attribute, bool& failedCall)
{
    AXResult<AXValue> r = e.attribute(attribute);
    failedCall = failed(r.error);
    if (!r.ok())
        return std::nullopt;
    return std::move(r.value);
}

std::optional<AXValue> read(const AXElement& e, const QString& attribute)
{
    bool failedCall = false;
    return read(e, attribute, failedCall);
}

std::optional<qint64> toInteger(const std::optional<AXValue>& v)
{
    auto n = v ? v->toNumber() : std::nullopt;
    // Another process's number: one that no integer holds (infinite, not a number, or beyond
    // ±2^63) is no answer.
    if (!n || !(*n >= -0x1p63 && *n < 0x1p63))
        return std::nullopt;
    return qint64(*n);
}
} // namespace

bool failed(AXError error)
{
    switch (error) {
    case AXError::Success:
    case AXError::AttributeUnsupported:
    case AXError::ParameterizedAttributeUnsupported:
    case AXError::NoValue:
    case AXError::NotImplemented:
        return false;
    case AXError::Failure:
    case AXError::IllegalArgument:
    case AXError::InvalidUIElement:
    case AXError::CannotComplete:
    case AXError::APIDisabled:
        return true;
    }
    return true;
}

AXElement systemWide(Accessibility& accessibility)
{
    return accessibility.systemWide();
}

std::optional<QString> string(const AXElement& e, const QString& attribute)
{
    auto v = read(e, attribute);
    return v ? v->toString() : std::nullopt;
}

std::optional<QString> string(const AXElement& e, const QString& attribute, bool& failedCall)
{
    auto v = read(e, attribute, failedCall);
    return v ? v->toString() : std::nullopt;
}

std::optional<qint64> integer(const AXElement& e, const QString& attribute, bool& failedCall)
{
    return toInteger(read(e, attribute, failedCall));
}

std::optional<bool> boolean(const AXElement& e, const QString& attribute)
{
    bool failedCall = false;
    return boolean(e, attribute, failedCall);
}

std::optional<bool> boolean(const AXElement& e, const QString& attribute, bool& failedCall)
{
    auto v = read(e, attribute, failedCall);
    auto n = v ? v->toNumber() : std::nullopt;
    if (!n)
        return std::nullopt;
    return *n != 0;
}

std::optional<qint64> integer(const AXElement& e, const QString& attribute)
{
    return toInteger(read(e, attribute));
}

std::optional<AXElement> element(const AXElement& e, const QString& attribute)
{
    bool failedCall = false;
    return element(e, attribute, failedCall);
}

std::optional<AXElement> element(const AXElement& e, const QString& attribute, bool& failedCall)
{
    auto v = read(e, attribute, failedCall);
    auto el = v ? v->toElement() : std::nullopt;
    if (!el || el->isNull())
        return std::nullopt;
    return el;
}

QList<AXElement> elements(const AXElement& e, const QString& attribute)
{
    auto v = read(e, attribute);
    const AXValue::Array* array = v ? v->toArray() : nullptr;
    if (!array)
        return {};
    QList<AXElement> out;
    out.reserve(qsizetype(array->size()));
    for (const AXValue& member : *array) {
        auto el = member.toElement();
        if (!el || el->isNull())
            return {};
        out.append(*el);
    }
    return out;
}

std::optional<AXRange> range(const AXElement& e, const QString& attribute)
{
    bool failedCall = false;
    return range(e, attribute, failedCall);
}

std::optional<AXRange> range(const AXElement& e, const QString& attribute, bool& failedCall)
{
    auto v = read(e, attribute, failedCall);
    return v ? v->toRange() : std::nullopt;
}

std::optional<QRectF> rect(const AXElement& e)
{
    auto position = read(e, QStringLiteral("AXPosition"));
    auto p = position ? position->toPoint() : std::nullopt;
    if (!p)
        return std::nullopt;
    auto size = read(e, QStringLiteral("AXSize"));
    auto s = size ? size->toSize() : std::nullopt;
    if (!s)
        return std::nullopt;
    return QRectF(*p, *s);
}

std::optional<QRectF> frame(const AXElement& e)
{
    auto v = read(e, QStringLiteral("AXFrame"));
    auto r = v ? v->toRect() : std::nullopt;
    if (r && r->width() > 0)
        return r;
    return rect(e);
}

std::optional<AXValue> param(const AXElement& e, const QString& attribute, AXRange range)
{
    AXResult<AXValue> r = e.parameterizedAttribute(attribute, AXValue(range));
    if (!r.ok())
        return std::nullopt;
    return std::move(r.value);
}

std::optional<QString> stringForRange(const AXElement& e, AXRange range)
{
    auto v = param(e, QStringLiteral("AXStringForRange"), range);
    std::optional<QString> s = v ? v->toString() : std::nullopt;
    if (s && s->size() > range.length)
        s->truncate(std::max<qint64>(range.length, 0));
    return s;
}

std::optional<QRectF> bounds(const AXElement& e, AXRange range)
{
    auto v = param(e, QStringLiteral("AXBoundsForRange"), range);
    return v ? v->toRect() : std::nullopt;
}

std::optional<QRectF> boundsForMarkerRange(const AXElement& e, const AXValue& markerRange)
{
    AXResult<AXValue> r = e.parameterizedAttribute(QStringLiteral("AXBoundsForTextMarkerRange"), markerRange);
    if (!r.ok())
        return std::nullopt;
    return r.value.toRect();
}

QStringList attributeNames(const AXElement& e)
{
    AXResult<QStringList> r = e.attributeNames();
    return r.ok() ? r.value : QStringList();
}

QStringList parameterizedNames(const AXElement& e)
{
    AXResult<QStringList> r = e.parameterizedAttributeNames();
    return r.ok() ? r.value : QStringList();
}

} // namespace moxly::AX

#include "Platform/AXValue.h"
#include "Platform/AXElement.h"

namespace moxly {

struct AXValue::Data {
    std::variant<std::monostate, QString, double, bool, AXElement, Array, Dictionary, AXRange, QPointF,
                 QSizeF, QRectF, QUrl, AXOpaque, AXAttributedString, QColor>
        v;
};

AXValue::AXValue() : d_(std::make_unique<Data>()) {}
AXValue::AXValue(const QString& s) : d_(std::make_unique<Data>(Data{s})) {}
AXValue::AXValue(const char* s) : d_(std::make_unique<Data>(Data{QString::fromUtf8(s)})) {}
AXValue::AXValue(double n) : d_(std::make_unique<Data>(Data{n})) {}
AXValue::AXValue(bool b) : d_(std::make_unique<Data>(Data{b})) {}
AXValue::AXValue(const AXElement& e) : d_(std::make_unique<Data>(Data{e})) {}
AXValue::AXValue(Array a) : d_(std::make_unique<Data>(Data{std::move(a)})) {}
AXValue::AXValue(const QList<AXElement>& elements) : d_(std::make_unique<Data>())
{
    Array a;
    a.reserve(elements.size());
    for (const AXElement& e : elements)
        a.emplace_back(e);
    d_->v = std::move(a);
}
AXValue::AXValue(Dictionary d) : d_(std::make_unique<Data>(Data{std::move(d)})) {}
AXValue::AXValue(AXRange r) : d_(std::make_unique<Data>(Data{r})) {}
AXValue::AXValue(QPointF p) : d_(std::make_unique<Data>(Data{p})) {}
AXValue::AXValue(QSizeF s) : d_(std::make_unique<Data>(Data{s})) {}
AXValue::AXValue(QRectF r) : d_(std::make_unique<Data>(Data{r})) {}
AXValue::AXValue(const QUrl& u) : d_(std::make_unique<Data>(Data{u})) {}
AXValue::AXValue(AXOpaque o) : d_(std::make_unique<Data>(Data{std::move(o)})) {}
AXValue::AXValue(AXAttributedString s) : d_(std::make_unique<Data>(Data{std::move(s)})) {}
AXValue::AXValue(const QColor& c) : d_(std::make_unique<Data>(Data{c})) {}
AXValue::~AXValue() = default;
AXValue::AXValue(const AXValue& o) : d_(std::make_unique<Data>(*o.d_)) {}
AXValue::AXValue(AXValue&& o) noexcept : d_(std::move(o.d_)) {}
AXValue& AXValue::operator=(const AXValue& o)
{
    if (this != &o)
        d_ = std::make_unique<Data>(*o.d_);
    return *this;
}
AXValue& AXValue::operator=(AXValue&& o) noexcept
{
    d_ = std::move(o.d_);
    return *this;
}

bool AXValue::operator==(const AXValue& other) const
{
    if (!d_ || !other.d_)
        return !d_ == !other.d_;
    return d_->v == other.d_->v;
}

AXValue::Kind AXValue::kind() const
{
    if (!d_)
        return Kind::None; // a moved-from value
    return Kind(d_->v.index());
}


std::optional<QString> AXValue::toString() const
{
    if (auto p = d_ ? std::get_if<QString>(&d_->v) : nullptr)
        return *p;
    return std::nullopt;
}

std::optional<double> AXValue::toNumber() const
{
    if (!d_)
        return std::nullopt;
    if (auto p = std::get_if<double>(&d_->v))
        return *p;
    if (auto p = std::get_if<bool>(&d_->v))
        return *p ? 1.0 : 0.0;
    return std::nullopt;
}

#define MOXLY_AXVALUE_GETTER(Type, name)                                      \
    std::optional<Type> AXValue::name() const                                \
    {                                                                        \
        if (auto p = d_ ? std::get_if<Type>(&d_->v) : nullptr)               \
            return *p;                                                       \
        return std::nullopt;                                                 \
    }
MOXLY_AXVALUE_GETTER(AXElement, toElement)
MOXLY_AXVALUE_GETTER(AXRange, toRange)
MOXLY_AXVALUE_GETTER(QPointF, toPoint)
MOXLY_AXVALUE_GETTER(QSizeF, toSize)
MOXLY_AXVALUE_GETTER(QRectF, toRect)
MOXLY_AXVALUE_GETTER(QUrl, toUrl)
MOXLY_AXVALUE_GETTER(AXOpaque, toOpaque)
MOXLY_AXVALUE_GETTER(QColor, toColor)
#undef MOXLY_AXVALUE_GETTER

const AXValue::Array* AXValue::toArray() const
{
    return d_ ? std::get_if<Array>(&d_->v) : nullptr;
}

const AXValue::Dictionary* AXValue::toDictionary() const
{
    return d_ ? std::get_if<Dictionary>(&d_->v) : nullptr;
}

const AXAttributedString* AXValue::toAttributedString() const
{
    return d_ ? std::get_if<AXAttributedString>(&d_->v) : nullptr;
}

static QString num(double v)
{
    return QString::number(v, 'g', 10);
}

static QString rectText(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()));
}

QString AXValue::describe() const
{
    switch (kind()) {
    case Kind::None: return QStringLiteral("none");
    case Kind::String: return QStringLiteral("\"%1\"").arg(*toString());
    case Kind::Number: return num(*toNumber());
    case Kind::Bool: return *toNumber() != 0 ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Element: return QStringLiteral("element(%1)").arg(toElement()->hash());
    case Kind::Array: {
        QStringList parts;
        for (const AXValue& v : *toArray())
            parts << v.describe();
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Kind::Dictionary: {
        QStringList parts;
        for (const auto& [k, v] : *toDictionary())
            parts << k + QStringLiteral(": ") + v.describe();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case Kind::Range: return QStringLiteral("range(%1+%2)").arg(toRange()->location).arg(toRange()->length);
    case Kind::Point: return QStringLiteral("point(%1, %2)").arg(num(toPoint()->x()), num(toPoint()->y()));
    case Kind::Size: return QStringLiteral("size(%1, %2)").arg(num(toSize()->width()), num(toSize()->height()));
    case Kind::Rect: return QStringLiteral("rect") + rectText(*toRect());
    case Kind::Url: return QStringLiteral("url(%1)").arg(toUrl()->toString());
    case Kind::Opaque: return QStringLiteral("opaque(%1)").arg(QString::fromLatin1(toOpaque()->bytes.toHex()));
    case Kind::AttributedString: return QStringLiteral("attributed(\"%1\")").arg(toAttributedString()->string);
    case Kind::Color: return QStringLiteral("color(%1)").arg(toColor()->name(QColor::HexArgb));
    }
    return {};
}

bool AXTextRun::operator==(const AXTextRun& o) const
{
    return location == o.location && length == o.length && attributes == o.attributes;
}

bool AXAttributedString::operator==(const AXAttributedString& o) const
{
    return string == o.string && runs == o.runs;
}

std::map<QString, AXValue> AXAttributedString::attributesAt(qint64 i) const
{
    // Runs come from another process: their bounds may be anything, so no sum of them is formed.
    // From its location on, i's offset fits an unsigned integer.
    for (const AXTextRun& run : runs) {
        if (i >= run.location && run.length > 0 && quint64(i) - quint64(run.location) < quint64(run.length))
            return run.attributes;
    }
    return {};
}

QString axErrorName(AXError e)
{
    switch (e) {
    case AXError::Success: return QStringLiteral("success");
    case AXError::Failure: return QStringLiteral("failure");
    case AXError::IllegalArgument: return QStringLiteral("illegal argument");
    case AXError::InvalidUIElement: return QStringLiteral("invalid element");
    case AXError::CannotComplete: return QStringLiteral("cannot complete");
    case AXError::AttributeUnsupported: return QStringLiteral("attribute unsupported");
    case AXError::ParameterizedAttributeUnsupported: return QStringLiteral("parameterized attribute unsupported");
    case AXError::NoValue: return QStringLiteral("no value");
    case AXError::NotImplemented: return QStringLiteral("not implemented");
    case AXError::APIDisabled: return QStringLiteral("API disabled");
    }
    return {};
}

} // namespace moxly

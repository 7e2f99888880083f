#pragma once
// The values that Accessibility attributes carry, as one typed variant. An element answers every
// question with an error code and, on success, one of these values; readers check its kind.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace moxly {

class AXElement;
class AXElementRef;

// The outcome of one Accessibility call.
enum class AXError {
    Success,
    Failure,              // the call failed for a reason the application gave no name for
    IllegalArgument,      // a parameter was out of range or of the wrong kind
    InvalidUIElement,     // the element no longer exists
    CannotComplete,       // the application did not answer within the messaging time-out
    AttributeUnsupported, // the element has no such attribute
    ParameterizedAttributeUnsupported,
    NoValue,              // the attribute exists but holds nothing
    NotImplemented,
    APIDisabled,          // the process is not trusted for Accessibility
};

// A text range in UTF-16 code units.
struct AXRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const AXRange&) const = default;
};

// An opaque value whose meaning only the answering application knows (text markers and marker
// ranges). It can be handed back to the same application as a parameter.
struct AXOpaque {
    QByteArray bytes;
    bool operator==(const AXOpaque&) const = default;
};

// An attributed string: the text and, per run, its attributes (font dictionary, colours, …).
class AXValue;
struct AXTextRun {
    qint64 location = 0;
    qint64 length = 0;
    std::map<QString, AXValue> attributes;
    bool operator==(const AXTextRun&) const;
};
struct AXAttributedString {
    QString string;
    std::vector<AXTextRun> runs;
    // The attributes of the run that covers UTF-16 index i (empty when no run does).
    std::map<QString, AXValue> attributesAt(qint64 i) const;
    bool operator==(const AXAttributedString&) const;
};

// One attribute value. Numbers and Booleans are distinct kinds, but a Boolean also reads as a
// number and a number as a Boolean, as they do on the platform.
class AXValue {
public:
    enum class Kind {
        None, String, Number, Bool, Element, Array, Dictionary, Range, Point, Size, Rect, Url,
        Opaque, AttributedString, Color
    };
    using Array = std::vector<AXValue>;
    using Dictionary = std::map<QString, AXValue>;

    AXValue();
    AXValue(const QString& s);
    AXValue(const char* s);
    AXValue(double n);
    // Every integer type is a number (bool, a distinct kind, excepted).
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    AXValue(T n) : AXValue(double(n))
    {
    }
    AXValue(bool b);
    AXValue(const AXElement& e);
    AXValue(Array a);
    AXValue(const QList<AXElement>& elements);
    AXValue(Dictionary d);
    AXValue(AXRange r);
    AXValue(QPointF p);
    AXValue(QSizeF s);
    AXValue(QRectF r);
    AXValue(const QUrl& u);
    AXValue(AXOpaque o);
    AXValue(AXAttributedString s);
    AXValue(const QColor& c);
    ~AXValue();
    AXValue(const AXValue&);
    AXValue(AXValue&&) noexcept;
    AXValue& operator=(const AXValue&);
    AXValue& operator=(AXValue&&) noexcept;

    bool operator==(const AXValue& other) const;

    Kind kind() const;
    bool isNone() const { return kind() == Kind::None; }

    // Typed access: the value when it is of that kind, else nothing.
    std::optional<QString> toString() const;
    std::optional<double> toNumber() const; // numbers and Booleans
    std::optional<AXElement> toElement() const;
    const Array* toArray() const;
    const Dictionary* toDictionary() const;
    std::optional<AXRange> toRange() const;
    std::optional<QPointF> toPoint() const;
    std::optional<QSizeF> toSize() const;
    std::optional<QRectF> toRect() const;
    std::optional<QUrl> toUrl() const;
    std::optional<AXOpaque> toOpaque() const;
    const AXAttributedString* toAttributedString() const;
    std::optional<QColor> toColor() const;

    // A short description for logs and test failures, e.g. "range(3+4)".
    QString describe() const;

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

QString axErrorName(AXError e);

} // namespace moxly

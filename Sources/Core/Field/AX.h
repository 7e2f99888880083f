#pragma once
// Typed readers over the Accessibility interface. Each asks one element for one attribute (or one
// parameterized attribute) and answers a typed value, or nothing when anything goes wrong: a failed
// or timed-out call, an absent value, or a value of another kind. None reports an error, none
// retries. All rectangles are in the Accessibility interface's coordinates (origin at the upper
// left of the primary screen, y downwards). Safe to call from any thread.
#include "Platform/Accessibility.h"
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

namespace moxly::AX {

// The system-wide element of the desktop (created once by the desktop and kept).
AXElement systemWide(Accessibility& accessibility);

// Whether the error means that the element could not answer (the call failed or went unanswered),
// rather than that it has no such attribute or no value for it.
bool failed(AXError error);

std::optional<QString> string(const AXElement& element, const QString& attribute);
// A number's Boolean value (zero is false).
std::optional<bool> boolean(const AXElement& element, const QString& attribute);
// A number's integer value (the fraction dropped); nothing for a number no qint64 holds.
std::optional<qint64> integer(const AXElement& element, const QString& attribute);
// The same, and `failed` set when nothing came because the call failed (see failed()).
std::optional<QString> string(const AXElement& element, const QString& attribute, bool& failed);
std::optional<qint64> integer(const AXElement& element, const QString& attribute, bool& failed);
std::optional<bool> boolean(const AXElement& element, const QString& attribute, bool& failed);
std::optional<AXElement> element(const AXElement& element, const QString& attribute);
std::optional<AXElement> element(const AXElement& element, const QString& attribute, bool& failed);
// An array whose members are all elements; otherwise the empty list.
QList<AXElement> elements(const AXElement& element, const QString& attribute);
std::optional<AXRange> range(const AXElement& element, const QString& attribute);
std::optional<AXRange> range(const AXElement& element, const QString& attribute, bool& failed);
// "AXPosition" and "AXSize", both of the point and the size kind.
std::optional<QRectF> rect(const AXElement& element);
// "AXFrame" when it is a rectangle wider than 0, else rect().
std::optional<QRectF> frame(const AXElement& element);
// A parameterized attribute whose parameter is the range.
std::optional<AXValue> param(const AXElement& element, const QString& attribute, AXRange range);
// "AXStringForRange" of the range, cut to the range's length when the answer is longer.
std::optional<QString> stringForRange(const AXElement& element, AXRange range);
// "AXBoundsForRange" of the range.
std::optional<QRectF> bounds(const AXElement& element, AXRange range);
// "AXBoundsForTextMarkerRange" of an opaque marker range the element gave before.
std::optional<QRectF> boundsForMarkerRange(const AXElement& element, const AXValue& markerRange);
QStringList attributeNames(const AXElement& element);
QStringList parameterizedNames(const AXElement& element);

} // namespace moxly::AX

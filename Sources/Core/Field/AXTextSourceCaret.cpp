// The caret rectangle, the line geometry and the text style at the caret.
#include "Core/Field/AX.h"
#include "Core/Field/AXTextSource.h"
#include "Core/Field/ScreenGeometry.h"
#include "Support/Scheduler.h"
#include <QFontDatabase>
#include <cmath>
#include <limits>

namespace moxly {

namespace {

constexpr int kCaretMethods = 5;

bool endsWithLineBreak(const QString& s)
{
    return !s.isEmpty() && (s.back() == QLatin1Char('\n') || s.back() == QLatin1Char('\r'));
}

// A caret 1 point wide at the found rectangle's left or right edge, when the rectangle is a
// plausible caret no wider than the method allows.
std::optional<QRectF> caretFrom(const std::optional<QRectF>& found, double maxWidth, bool rightEdge)
{
    if (!found)
        return std::nullopt;
    const QRectF r = found->normalized();
    if (!isPlausibleCaret(r) || !(r.width() < maxWidth))
        return std::nullopt;
    return QRectF(rightEdge ? r.right() : r.left(), r.top(), 1, r.height());
}

} // namespace

std::optional<QRectF> AXTextSource::caretAttempt(const AXElement& element, int method, qint64 loc, qint64 total,
                                                 const QString& before)
{
    // Methods 0 and 4 measure the character before the caret; after a line break that character
    // sits at the end of the previous line.
    const bool characterBefore = loc >= 1 && !before.isEmpty() && !endsWithLineBreak(before);
    switch (method) {
    case 0:
        if (!characterBefore)
            return std::nullopt;
        return caretFrom(AX::bounds(element, {loc - 1, 1}), 200, true);
    case 1:
        return caretFrom(AX::bounds(element, {loc, 0}), 4, false);
    case 2:
        if (loc >= total)
            return std::nullopt;
        return caretFrom(AX::bounds(element, {loc, 1}), std::numeric_limits<double>::infinity(), false);
    case 3: {
        const AXResult<AXValue> marker = element.attribute(QStringLiteral("AXSelectedTextMarkerRange"));
        if (!marker.ok())
            return std::nullopt;
        return caretFrom(AX::boundsForMarkerRange(element, marker.value), 8, false);
    }
    case 4: {
        if (!characterBefore)
            return std::nullopt;
        auto marker = AX::param(element, QStringLiteral("AXTextMarkerRangeForUnicharRange"), {loc - 1, 1});
        if (!marker)
            return std::nullopt;
        return caretFrom(AX::boundsForMarkerRange(element, *marker), 200, true);
    }
    default:
        return std::nullopt;
    }
}

std::optional<QRectF> AXTextSource::caretRect(const AXElement& element, const QString& key, qint64 loc,
                                              qint64 total, const QString& before)
{
    std::optional<CaretMethod> remembered;
    {
        std::lock_guard guard(cacheLock_);
        remembered = caretMethod_;
    }
    int tried = -1;
    if (remembered && remembered->key == key) {
        tried = remembered->index;
        if (auto caret = caretAttempt(element, tried, loc, total, before))
            return caret;
    }
    for (int method = 0; method < kCaretMethods; ++method) {
        if (method == tried)
            continue;
        if (auto caret = caretAttempt(element, method, loc, total, before)) {
            // Only the marker-range methods are remembered: the range methods are cheap to try
            // first, and a field that answers them usually keeps doing so.
            if (method >= 3) {
                std::lock_guard guard(cacheLock_);
                caretMethod_ = CaretMethod{key, method};
            }
            return caret;
        }
    }
    return std::nullopt;
}

AXTextSource::StyleInfo AXTextSource::style(const AXElement& element, const QString& key, qint64 loc, qint64 total,
                                            bool needLineStart, double caretHeight)
{
    std::optional<StyleInfo> cached;
    {
        std::lock_guard guard(cacheLock_);
        cached = styleInfo_;
    }
    if (cached && cached->key == key && main_.now() - cached->at < styleInfoLifetimeMs)
        return *cached;

    StyleInfo info;
    info.key = key;
    const TextStyle look = textStyle(element, loc, total);
    info.font = look.font;
    // The font is no larger than a line of the caret's height can show (a line is about 1.2
    // times its font's size; without a caret, a line of 16): an application whose font size and
    // character boxes disagree (7000 points beside a caret 20 high) would otherwise have the
    // ghost drawn, and the line search's picture of it allocated, at any size it says.
    const double largest = largestFontPerCaretHeight * caretHeight;
    if (info.font && look.size && *look.size > largest)
        info.font->setPointSizeF(largest * 0.75);
    info.color = look.color;

    if (needLineStart) {
        bool found = false;
        // The line's own range, from the line number of the caret.
        const AXResult<AXValue> line = element.parameterizedAttribute(QStringLiteral("AXLineForIndex"), AXValue(loc));
        const std::optional<double> number = line.ok() ? line.value.toNumber() : std::nullopt;
        if (number && *number >= 0 && *number <= 99999) {
            const AXResult<AXValue> range =
                element.parameterizedAttribute(QStringLiteral("AXRangeForLine"), AXValue(qint64(*number)));
            if (auto r = range.ok() ? range.value.toRange() : std::nullopt) {
                if (auto first = AX::bounds(element, {r->location, 1}); first && isPlausibleCaret(*first)) {
                    info.lineStartX = first->normalized().left();
                    found = true;
                }
            }
        }
        // Otherwise the first of the first three children that looks like a line of text.
        if (!found) {
            const QList<AXElement> children = AX::elements(element, QStringLiteral("AXChildren"));
            for (qsizetype i = 0; i < std::min<qsizetype>(children.size(), 3); ++i) {
                const std::optional<QRectF> frame = AX::frame(children[i]);
                if (!frame)
                    continue;
                const QRectF r = frame->normalized();
                if (r.height() < 8 || r.width() <= 20)
                    continue;
                info.lineStartX = r.left();
                if (r.height() >= 0.9 * caretHeight && r.height() <= 1.9 * caretHeight)
                    info.lineHeight = r.height();
                break;
            }
        }
    }

    info.at = main_.now();
    std::lock_guard guard(cacheLock_);
    styleInfo_ = info;
    return info;
}

AXTextSource::TextStyle AXTextSource::textStyle(const AXElement& element, qint64 loc, qint64 total)
{
    TextStyle style;
    qint64 index;
    if (loc > 0)
        index = loc - 1;
    else if (total >= 1)
        index = 0;
    else
        return style;

    const auto answer = AX::param(element, QStringLiteral("AXAttributedStringForRange"), {index, 1});
    const AXAttributedString* text = answer ? answer->toAttributedString() : nullptr;
    if (!text || text->string.isEmpty())
        return style;
    const std::map<QString, AXValue> attributes = text->attributesAt(0);

    if (auto it = attributes.find(QStringLiteral("AXFont")); it != attributes.end()) {
        const AXValue::Dictionary* font = it->second.toDictionary();
        const auto size = [&]() -> std::optional<double> {
            if (!font)
                return std::nullopt;
            auto s = font->find(QStringLiteral("AXFontSize"));
            return s == font->end() ? std::nullopt : s->second.toNumber();
        }();
        // Another process's number: an infinite size is none.
        if (size && *size > 3 && std::isfinite(*size)) {
            std::optional<QString> name;
            if (auto n = font->find(QStringLiteral("AXFontName")); n != font->end())
                name = n->second.toString();
            QFont f = name && QFontDatabase::hasFamily(*name) ? QFont(*name)
                                                              : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            // Applications give sizes in their points, which are our logical pixels (96 per inch);
            // a Qt point is 1/72 inch.
            f.setPointSizeF(*size * 0.75);
            // Drawn as the desktop draws the field's text, not as this program draws its own
            // (whose font sets, among others, no hinting: a hinted monospaced word was 10 % wider).
            f.setHintingPreference(QFont::PreferDefaultHinting);
            f.setWeight(QFont::Normal);
            f.setStyle(QFont::StyleNormal);
            style.font = f;
            style.size = *size;
        }
    }
    if (auto it = attributes.find(QStringLiteral("AXForegroundColor")); it != attributes.end())
        style.color = it->second.toColor();
    return style;
}

} // namespace moxly

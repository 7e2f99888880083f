#include "UI/Overlays/GhostLayout.h"

#include "Core/Field/ScreenGeometry.h"
#include "Support/TextUtil.h"
#include "UI/Overlays/KeyHint.h"
#include "UI/Overlays/TextMetrics.h"

#include <algorithm>
#include <cmath>

namespace moxly {

namespace {

const QString ellipsis = QStringLiteral("…");

// Design rectangles are y up: y is the lower edge.
double minY(const QRectF& r) { return r.y(); }
double maxY(const QRectF& r) { return r.y() + r.height(); }
double maxX(const QRectF& r) { return r.x() + r.width(); }

bool isBlank(const QString& c)
{
    const char32_t u = TextUtil::firstCodePoint(c);
    return u == U'\t' || QChar::category(u) == QChar::Separator_Space;
}

QString trimBlanks(const QString& s) { return TextUtil::trim(s, isBlank); }

// The hint's font, room and badge height shared by both forms.
struct Hint {
    std::optional<QString> text;
    double room = 0;    // width kept for the badge, 0 without a hint
    double height = 0;
};

Hint measureHint(const GhostLayout::Inputs& inputs, const std::optional<QFont>& textFont, const TextMetrics& m)
{
    Hint h;
    if (inputs.hintShortcut)
        h.text = KeyHint::text(*inputs.hintShortcut);
    const double points = textFont ? std::max(0.6 * m.pointSize(*textFont), 9.0) : 9.0;
    const QFont font = m.systemFont(points, QFont::Medium);
    if (h.text)
        h.room = std::ceil(m.width(*h.text, font)) + 10;
    h.height = std::ceil(m.ascender(font) - m.descender(font)) + 3;
    return h;
}

struct PlacedLine {
    QString text;
    double x = 0;
};

// Fills lines from the text, each starting at startX(n) with room up to `limit`.
QList<PlacedLine> wrap(QString remaining, double firstX, double nextX, double limit, int budget, double hintRoom,
                       const QFont& font, const TextMetrics& m)
{
    auto fits = [&](const QString& s, double room) { return std::ceil(m.width(s, font)) <= room; };
    QList<PlacedLine> lines;
    for (int n = 0; n < budget; ++n) {
        const double x = n == 0 ? firstX : nextX;
        const double room = std::max(limit - x - (n == budget - 1 ? hintRoom : 0), 20.0);
        if (fits(remaining, room)) {
            lines.append({remaining, x});
            return lines;
        }
        // The last space whose text before it fits; the scan ends at the first that does not.
        qsizetype cut = -1;
        for (qsizetype i = remaining.indexOf(QLatin1Char(' '), 1); i > 0;
             i = remaining.indexOf(QLatin1Char(' '), i + 1)) {
            if (!fits(remaining.left(i), room))
                break;
            cut = i;
        }
        if (cut > 0) {
            lines.append({remaining.left(cut), x});
            remaining = remaining.mid(cut + 1);
            if (remaining.isEmpty())
                return lines;
            continue;
        }
        if (n > 0 || budget == 1) {
            // A word too long for its line: as much of it as fits, then "…".
            QString t = remaining;
            while (m.width(t + ellipsis, font) > room && TextUtil::characterCount(t) >= 2)
                t = TextUtil::dropLast(t, 1);
            lines.append({t + ellipsis, x});
            return lines;
        }
        // The first word does not fit after the caret: it starts on the next line.
        lines.append({QString(), x});
    }
    // Text is left over: the last line ends at its last space with "…".
    if (!remaining.isEmpty() && !lines.isEmpty()) {
        QString& last = lines.last().text;
        const qsizetype space = last.lastIndexOf(QLatin1Char(' '));
        if (space > 0)
            last.truncate(space);
        last += ellipsis;
    }
    return lines;
}

std::optional<GhostLayout> inlineLayout(const QString& text, const TextContext& ctx, const QFont& font,
                                        const QColor& color, const Hint& hint, const TextMetrics& m,
                                        const Screens& screens)
{
    const QRectF caret = *ctx.caretRect;
    // Right limit: the screen's visible edge, or the field's when the field ends well before it.
    const auto screen = ScreenGeometry::screen(caret.center(), screens);
    double limit = (screen ? maxX(screen->visibleFrame) : maxX(caret) + 800) - 6;
    if (ctx.fieldFrame && ctx.fieldFrame->width() > 40 && maxX(*ctx.fieldFrame) > maxX(caret) + 20)
        limit = std::min(limit, maxX(*ctx.fieldFrame) - 6);

    const double ascender = m.ascender(font), descender = m.descender(font);
    const double advance = std::max({caret.height(), ctx.lineHeight.value_or(0.0), std::ceil(ascender - descender)});
    const int budget = ctx.isSingleLine || !ctx.lineStartX ? 1 : 4;
    const QList<PlacedLine> placed =
        wrap(text, caret.x(), ctx.lineStartX.value_or(caret.x()), limit, budget, hint.room, font, m);
    if (std::none_of(placed.begin(), placed.end(), [](const PlacedLine& l) { return !l.text.isEmpty(); }))
        return std::nullopt;

    // Baselines centre the first line's glyphs on the caret's middle.
    const double mid = (ascender + descender) / 2;
    GhostLayout layout;
    QRectF area;
    QList<double> widths;
    for (int j = 0; j < placed.size(); ++j) {
        const double baseline = maxY(caret) - j * advance - caret.height() / 2 - mid;
        const double width = std::ceil(m.width(placed[j].text, font));
        widths.append(width);
        layout.lines.append({placed[j].text, QPointF(placed[j].x, baseline)});
        const QRectF cover(placed[j].x, baseline + descender - 2, width + 2, ascender - descender + 4);
        area = j == 0 ? cover : area.united(cover);
    }
    layout.hint = hint.text;
    if (hint.text) {
        const auto& last = layout.lines.last();
        layout.hintRect = QRectF(last.origin.x() + widths.last() + 6, last.origin.y() + mid - hint.height / 2,
                                 hint.room - 6, hint.height);
        area = area.united(layout.hintRect);
    }
    const QRectF grown = area.adjusted(-2, -2, 2, 2);
    const double x0 = std::floor(grown.x()), y0 = std::floor(grown.y());
    layout.frame = QRectF(x0, y0, std::ceil(maxX(grown)) - x0, std::ceil(maxY(grown)) - y0);
    for (auto& line : layout.lines)
        line.origin -= layout.frame.topLeft();
    if (hint.text)
        layout.hintRect.translate(-layout.frame.topLeft());
    layout.font = font;
    layout.color = color;
    layout.pill = false;
    return layout;
}

std::optional<GhostLayout> pillLayout(const QString& text, const TextContext& ctx, const GhostLayout::Inputs& inputs,
                                      const Hint& hint, const TextMetrics& m, const Screens& screens)
{
    const std::optional<QRectF> anchor = ctx.caretRect ? ctx.caretRect : ctx.fieldFrame;
    if (!anchor)
        return std::nullopt;
    const QFont font = m.systemFont(13);
    QString shown = trimBlanks(text);
    if (shown.isEmpty())
        return std::nullopt;
    // Each round drops two characters: first of the text, later the previous "…" and one more.
    while (m.width(shown, font) > GhostLayout::pillMaxTextWidth && TextUtil::characterCount(shown) >= 5)
        shown = TextUtil::dropLast(shown, 2) + ellipsis;

    const double textWidth = std::ceil(m.width(shown, font));
    const double width = textWidth + 24 + hint.room;
    const double height = GhostLayout::pillHeight;
    double x = anchor->x();
    double y = minY(*anchor) - height - 6;
    if (const auto screen = ScreenGeometry::screen(anchor->center(), screens)) {
        const QRectF v = screen->visibleFrame;
        if (y < minY(v))
            y = maxY(*anchor) + 6;
        x = std::max(x, v.x() + 4);
        x = std::min(x, maxX(v) - width - 4);
    }

    GhostLayout layout;
    layout.frame = QRectF(x, y, width, height);
    layout.lines.append({shown, QPointF(12, height / 2 - (m.ascender(font) + m.descender(font)) / 2)});
    layout.font = font;
    layout.color = Theme::primary(inputs.scheme).toRgb();
    layout.color.setAlphaF(0.85);
    layout.hint = hint.text;
    if (hint.text)
        layout.hintRect = QRectF(textWidth + 12 + 6, (height - hint.height) / 2, hint.room - 6, hint.height);
    layout.pill = true;
    return layout;
}

} // namespace

std::optional<QFont> GhostLayout::textFont(const TextContext& ctx, const TextMetrics& metrics)
{
    if (ctx.font)
        return ctx.font;
    if (ctx.caretRect)
        return metrics.systemFont(std::clamp(0.76 * ctx.caretRect->height(), 10.0, 40.0));
    return std::nullopt;
}

QColor GhostLayout::textColor(const TextContext& ctx, double opacity)
{
    if (ctx.textColor && ctx.textColor->isValid()) {
        QColor c = ctx.textColor->toRgb();
        c.setAlphaF(c.alphaF() * opacity);
        return c;
    }
    return Theme::white(0.5, std::min(opacity + 0.3, 1.0));
}

bool GhostLayout::wantsPill(const TextContext& ctx)
{
    static const QString closers = QStringLiteral(")]}\"'\u201D\u2019>");
    const QString rest = trimBlanks(ctx.restOfLine());
    return std::any_of(rest.begin(), rest.end(), [](QChar c) { return !closers.contains(c); });
}

std::optional<GhostLayout> GhostLayout::make(const QString& text, const TextContext& ctx, const Inputs& inputs,
                                             const TextMetrics& metrics, const Screens& screens)
{
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<QFont> font = textFont(ctx, metrics);
    const Hint hint = measureHint(inputs, font, metrics);
    if (wantsPill(ctx))
        return pillLayout(text, ctx, inputs, hint, metrics, screens);
    if (!ctx.caretRect || !font)
        return std::nullopt;
    return inlineLayout(text, ctx, *font, textColor(ctx, inputs.opacity), hint, metrics, screens);
}

} // namespace moxly

#include "UI/Overlays/TextLineFinder.h"

#include "Support/TextUtil.h"
#include "UI/Overlays/OverlayPanel.h"
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace moxly {

namespace {

// A screen pixel is ink when it differs from the background this much in some channel.
constexpr int kInkDifference = 60;
// The glyphs match a place when this share of both inks coincide (within a pixel), and they are
// moved only when that place beats the reported one by the margin. (Other words of a line in the
// same font, a paragraph the field has not drawn the last keys of, come to 0.8 and more; the text
// itself to 0.95 and more, also drawn by another renderer.)
constexpr double kMatch = 0.9;
constexpr double kMargin = 0.15;
// Places compared pixel by pixel, the closest by their rows' ink.
constexpr int kCandidates = 24;
// How far aside the glyphs are tried, in pixels.
constexpr int kSlack = 2;

struct Mask {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
};

Mask glyphMask(const QImage& glyphs)
{
    const QImage argb = glyphs.convertToFormat(QImage::Format_ARGB32);
    Mask m{argb.width(), argb.height(), std::vector<uint8_t>(size_t(argb.width()) * size_t(argb.height()))};
    for (int y = 0; y < m.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < m.width; ++x)
            m.bits[size_t(y * m.width + x)] = qAlpha(line[x]) >= 128;
    }
    return m;
}

// The pixels of `column` that differ from its commonest colour, the field's background.
Mask screenMask(const QImage& column)
{
    const QImage rgb = column.convertToFormat(QImage::Format_RGB32);
    // The background from every other pixel each way (a tall field's column is large).
    QImage sample((rgb.width() + 1) / 2, (rgb.height() + 1) / 2, QImage::Format_RGB32);
    for (int y = 0; y < sample.height(); ++y)
        for (int x = 0; x < sample.width(); ++x)
            sample.setPixel(x, y, rgb.pixel(2 * x, 2 * y));
    const QRgb background = OverlayPanel::commonestColour(sample).rgb();
    Mask m{rgb.width(), rgb.height(), std::vector<uint8_t>(size_t(rgb.width()) * size_t(rgb.height()))};
    for (int y = 0; y < m.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < m.width; ++x) {
            const QRgb c = line[x];
            const int difference = std::max({std::abs(qRed(c) - qRed(background)), std::abs(qGreen(c) - qGreen(background)),
                                             std::abs(qBlue(c) - qBlue(background))});
            m.bits[size_t(y * m.width + x)] = difference >= kInkDifference;
        }
    }
    return m;
}

// The mask grown by a pixel each way: what lies within a pixel of its ink (in the rows `wanted`
// marks, all without it).
Mask grown(const Mask& m, const std::vector<bool>* wanted = nullptr)
{
    const size_t w = size_t(m.width);
    // Across first, then down.
    std::vector<uint8_t> across(m.bits.size());
    for (int y = 0; y < m.height; ++y) {
        const uint8_t* in = m.bits.data() + size_t(y) * w;
        uint8_t* out = across.data() + size_t(y) * w;
        for (size_t x = 0; x < w; ++x)
            out[x] = in[x] | (x > 0 ? in[x - 1] : 0) | (x + 1 < w ? in[x + 1] : 0);
    }
    Mask g{m.width, m.height, std::vector<uint8_t>(m.bits.size())};
    for (int y = 0; y < m.height; ++y) {
        if (wanted && !(*wanted)[size_t(y)])
            continue;
        uint8_t* out = g.bits.data() + size_t(y) * w;
        for (int dy = -1; dy <= 1; ++dy) {
            if (y + dy < 0 || y + dy >= m.height)
                continue;
            const uint8_t* in = across.data() + size_t(y + dy) * w;
            for (size_t x = 0; x < w; ++x)
                out[x] |= in[x];
        }
    }
    return g;
}

struct Masks {
    Mask ink, near;
};

// How well the glyphs, moved to row `top` of the screen's column and a little either way (the
// field's renderer spaces letters a little differently), cover the screen's ink there and the
// other way round, each within a pixel: 1 is a perfect match, 0 nothing in common.
double match(const Masks& glyphs, const Masks& screen, int top)
{
    const int w = glyphs.ink.width, h = glyphs.ink.height, sw = screen.ink.width;
    double best = 0;
    for (int dx = -kSlack; dx <= kSlack; ++dx) {
        const int from = std::max(0, -dx), to = std::min(w, sw - dx);
        int glyphInk = 0, screenInk = 0, coinciding = 0;
        for (int y = 0; y < h; ++y) {
            const uint8_t* drawn = glyphs.ink.bits.data() + size_t(y) * size_t(w);
            const uint8_t* drawnNear = glyphs.near.bits.data() + size_t(y) * size_t(w);
            const int sy = top + y;
            const bool onScreen = sy >= 0 && sy < screen.ink.height;
            const uint8_t* shown = onScreen ? screen.ink.bits.data() + size_t(sy) * size_t(sw) + dx : nullptr;
            const uint8_t* shownNear = onScreen ? screen.near.bits.data() + size_t(sy) * size_t(sw) + dx : nullptr;
            for (int x = 0; x < w; ++x) {
                glyphInk += drawn[x];
                if (!onScreen || x < from || x >= to)
                    continue;
                coinciding += drawn[x] & shownNear[x];
                screenInk += shown[x];
                coinciding += shown[x] & drawnNear[x];
            }
        }
        if (glyphInk + screenInk > 0)
            best = std::max(best, double(coinciding) / (glyphInk + screenInk));
    }
    return best;
}

} // namespace

QString TextLineFinder::tail(const QString& textBefore, int maxCharacters)
{
    qsizetype start = 0;
    for (qsizetype i = textBefore.size(); i > 0; --i) {
        const QChar c = textBefore.at(i - 1);
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029)) {
            start = i;
            break;
        }
    }
    QString line = TextUtil::suffix(textBefore.mid(start), maxCharacters);
    while (!line.isEmpty() && line.front().isSpace())
        line.remove(0, 1);
    const qsizetype visible = std::count_if(line.begin(), line.end(), [](QChar c) { return !c.isSpace(); });
    return visible >= 3 ? line : QString();
}

QImage TextLineFinder::draw(const QString& text, const QFont& font, const QRect& caret, QPoint& origin)
{
    QImage picture(1, 1, QImage::Format_ARGB32_Premultiplied);
    const QFontMetricsF metrics(font, &picture);
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.ascent() + metrics.descent();
    // Only glyphs a line of the caret box's height could show are drawn (and looked for): a font
    // size that disagrees with the field's boxes would ask for a picture of any size.
    if (!(width <= maxWidth) || !(height <= std::min<double>(maxHeightPerCaret * std::max(caret.height(), 1), maxHeight))) {
        origin = caret.topLeft();
        return QImage();
    }
    // The ghost's rule: the glyphs' middle on the caret box's middle.
    const double baseline = caret.top() + caret.height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2;
    const double start = caret.left() - width;
    origin = QPoint(int(std::floor(start)) - 1, int(std::floor(baseline - metrics.ascent())) - 1);
    picture = QImage(int(std::ceil(width)) + 3, int(std::ceil(height)) + 3,
                     QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(start - origin.x(), baseline - origin.y()), text);
    return picture;
}

std::optional<int> TextLineFinder::shift(const QImage& screen, const QImage& glyphs, QPoint origin)
{
    // The glyphs' columns that the screen holds.
    const int left = std::max(0, origin.x()), right = std::min(screen.width(), origin.x() + glyphs.width());
    if (right - left < 8 || glyphs.height() > screen.height())
        return std::nullopt;
    const Mask drawn = glyphMask(glyphs.copy(left - origin.x(), 0, right - left, glyphs.height()));
    const Masks drawnMasks{drawn, grown(drawn)};
    if (std::count(drawn.bits.begin(), drawn.bits.end(), 1) < 20)
        return std::nullopt;
    const Mask shown = screenMask(screen.copy(left, 0, right - left, screen.height()));

    // Every place in the column, nearest first by the ink of its rows.
    std::vector<int> drawnRows(size_t(drawn.height)), shownRows(size_t(shown.height));
    for (int y = 0; y < drawn.height; ++y)
        drawnRows[size_t(y)] = int(std::count(drawn.bits.begin() + y * drawn.width, drawn.bits.begin() + (y + 1) * drawn.width, 1));
    for (int y = 0; y < shown.height; ++y)
        shownRows[size_t(y)] = int(std::count(shown.bits.begin() + y * shown.width, shown.bits.begin() + (y + 1) * shown.width, 1));
    std::vector<std::pair<int, int>> places; // (difference of the rows' ink, top)
    for (int top = 0; top + drawn.height <= shown.height; ++top) {
        int difference = 0;
        for (int y = 0; y < drawn.height; ++y)
            difference += std::abs(drawnRows[size_t(y)] - shownRows[size_t(top + y)]);
        places.emplace_back(difference, top);
    }
    const auto count = std::min<size_t>(places.size(), kCandidates);
    std::partial_sort(places.begin(), places.begin() + qsizetype(count), places.end());

    // Only the rows the places compared cover are grown.
    const int reported = origin.y();
    std::vector<bool> wanted(size_t(shown.height));
    const auto want = [&](int top) {
        for (int y = std::max(0, top); y < std::min(shown.height, top + drawn.height); ++y)
            wanted[size_t(y)] = true;
    };
    want(reported);
    for (size_t i = 0; i < count; ++i)
        want(places[i].second);
    const Masks shownMasks{shown, grown(shown, &wanted)};
    const double atReported = reported >= 0 && reported + drawn.height <= shown.height ? match(drawnMasks, shownMasks, reported) : 0;
    std::optional<int> best;
    double bestMatch = 0;
    for (size_t i = 0; i < count; ++i) {
        const int top = places[i].second;
        const double m = match(drawnMasks, shownMasks, top);
        if (m > bestMatch + 1e-9 || (best && std::abs(m - bestMatch) <= 1e-9 && std::abs(top - reported) < std::abs(*best - reported))) {
            bestMatch = m;
            best = top;
        }
    }
    if (atReported >= kMatch && (!best || bestMatch < atReported + kMargin))
        return 0;
    if (!best || bestMatch < kMatch)
        return std::nullopt;
    return *best - reported;
}

} // namespace moxly

#include "UI/Overlays/FixPill.h"

#include "Support/TextUtil.h"
#include "UI/Design/Appearance.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Overlays/OverlayStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace moxly {

namespace {

constexpr qreal margin = 2, padLeading = 6, padTrailing = 10, padVertical = 6, spacing = 9;
constexpr qreal iconSide = 22, arrowPoints = 10, innerSpacing = 6;
constexpr qreal grammarMaxWidth = 440;
constexpr int grammarMaxLines = 2;
constexpr qreal hintPadX = 6, hintPadY = 2, hintRadius = 5;

QFont textFont() { return Typography::system(13); }
QFont strongFont() { return Typography::system(13, QFont::DemiBold); }
QFont hintFont() { return Typography::rounded(10.5, QFont::Medium); }

QStringList wordsOf(const QString& s)
{
    static const QRegularExpression blanks(QStringLiteral("[\\t\\p{Zs}]+"));
    return s.split(blanks, Qt::SkipEmptyParts);
}

// The grammar sentence as a text layout of at most two lines within the width limit, new words in
// the strong green; a longer sentence ends its second line with "…".
void layoutGrammar(QTextLayout& layout, const QList<FixPill::Word>& words)
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (int i = 0; i < words.size(); ++i) {
        if (words[i].isNew) {
            QTextCharFormat f;
            f.setFont(strongFont());
            f.setForeground(OverlayStyle::green());
            formats.append({int(text.size()), int(words[i].text.size()), f});
        }
        text += words[i].text;
        if (i + 1 < words.size())
            text += QLatin1Char(' ');
    }
    auto build = [&](const QString& t) {
        layout.clearLayout();
        layout.setText(t);
        QList<QTextLayout::FormatRange> clipped;
        for (auto r : formats) {
            r.length = std::min<int>(r.length, int(t.size()) - r.start);
            if (r.length > 0)
                clipped.append(r);
        }
        layout.setFormats(clipped);
        layout.setFont(textFont());
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(grammarMaxWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
    };
    build(text);
    if (layout.lineCount() <= grammarMaxLines)
        return;
    const QTextLine second = layout.lineAt(grammarMaxLines - 1);
    QString kept = text.left(second.textStart() + second.textLength());
    do {
        kept = TextUtil::dropLast(kept, 1);
        while (kept.endsWith(QLatin1Char(' ')))
            kept.chop(1);
        build(kept + QStringLiteral("…"));
    } while (layout.lineCount() > grammarMaxLines && !kept.isEmpty());
}

QSizeF grammarSize(const QTextLayout& layout)
{
    qreal width = 0, height = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
        height += layout.lineAt(i).height();
    }
    return {std::min(width, grammarMaxWidth), height};
}

} // namespace

struct FixPill::Geometry {
    QSizeF size;
    QRectF icon, correction, hint;
    // Spelling and capitalization: the three parts of the correction.
    QRectF original, arrow, replacement;
    QTextLayout grammar;
};

FixPill::FixPill(const Fix& fix, const QString& hint, QWidget* parent)
    : QWidget(parent), fix_(fix), hint_(hint), g_(std::make_unique<Geometry>())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    relayout();
}

FixPill::~FixPill() = default;

void FixPill::setFix(const Fix& fix)
{
    fix_ = fix;
    relayout();
}

void FixPill::setHint(const QString& hint)
{
    hint_ = hint;
    relayout();
}

QString FixPill::symbolName(Fix::Kind kind)
{
    switch (kind) {
    case Fix::Kind::spelling: return QStringLiteral("textformat.abc");
    case Fix::Kind::capitalization: return QStringLiteral("textformat.size.larger");
    case Fix::Kind::grammar: return QStringLiteral("text.badge.checkmark");
    }
    return {};
}

QList<FixPill::Word> FixPill::highlightedWords(const QString& original, const QString& replacement)
{
    const QStringList before = wordsOf(original);
    const QSet<QString> known(before.begin(), before.end());
    QList<Word> out;
    for (const QString& w : wordsOf(replacement))
        out.append({w, !known.contains(w)});
    return out;
}

void FixPill::relayout()
{
    Geometry& g = *g_;
    const QFontMetricsF text(textFont()), strong(strongFont()), hint(hintFont());
    QSizeF correction;
    if (fix_.kind == Fix::Kind::grammar) {
        layoutGrammar(g.grammar, highlightedWords(fix_.original, fix_.replacement));
        correction = grammarSize(g.grammar);
    } else {
        const qreal arrow = SymbolIcon::boxSide(arrowPoints);
        const qreal wo = text.horizontalAdvance(fix_.original), wr = strong.horizontalAdvance(fix_.replacement);
        correction = {wo + innerSpacing + arrow + innerSpacing + wr, std::max({text.height(), strong.height(), arrow})};
        g.original = QRectF(0, 0, wo, text.height());
        g.arrow = QRectF(wo + innerSpacing, 0, arrow, arrow);
        g.replacement = QRectF(g.arrow.right() + innerSpacing, 0, wr, strong.height());
    }
    const QSizeF badge(hint.horizontalAdvance(hint_) + 2 * hintPadX, hint.height() + 2 * hintPadY);
    const qreal row = std::max({iconSide, correction.height(), badge.height()});
    const qreal top = margin + padVertical, mid = top + row / 2;
    qreal x = margin + padLeading;
    g.icon = QRectF(x, mid - iconSide / 2, iconSide, iconSide);
    x += iconSide + spacing;
    g.correction = QRectF(x, mid - correction.height() / 2, correction.width(), correction.height());
    x += correction.width() + spacing;
    g.hint = QRectF(x, mid - badge.height() / 2, badge.width(), badge.height());
    x += badge.width() + padTrailing + margin;
    // The correction's parts centred on the row.
    for (QRectF* r : {&g.original, &g.arrow, &g.replacement})
        r->moveTo(g.correction.x() + r->x(), mid - r->height() / 2);
    g.size = QSizeF(x, top + row + padVertical + margin);
    updateGeometry();
    update();
}

QSizeF FixPill::idealSize() const { return g_->size; }

QSize FixPill::sizeHint() const
{
    return QSize(int(std::ceil(g_->size.width())), int(std::ceil(g_->size.height())));
}

QRectF FixPill::cardRect() const
{
    return QRectF(QPointF(0, 0), g_->size).adjusted(margin, margin, -margin, -margin);
}

qreal FixPill::cornerRadius() const { return fix_.kind == Fix::Kind::grammar ? 14 : 18; }
QRectF FixPill::iconRect() const { return g_->icon; }
QRectF FixPill::correctionRect() const { return g_->correction; }
QRectF FixPill::hintRect() const { return g_->hint; }

void FixPill::paintEvent(QPaintEvent*)
{
    const Geometry& g = *g_;
    const ColorScheme scheme = Appearance::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF card = cardRect();
    Shapes::fillRoundedRect(p, card, cornerRadius(), OverlayStyle::material(scheme));
    Shapes::strokeRoundedRectInside(p, card, cornerRadius(), Theme::opacity(Theme::primary(scheme), 0.1), 1);

    // Kind icon: white symbol on a green disc that fades a little towards the bottom.
    p.setPen(Qt::NoPen);
    p.setBrush(Shapes::verticalGradient(g.icon, OverlayStyle::green(), Theme::opacity(OverlayStyle::green(), 0.75)));
    p.drawEllipse(g.icon);
    SymbolIcon::paintAt(p, g.icon.center(), 12, symbolName(fix_.kind), Qt::white);

    if (fix_.kind == Fix::Kind::grammar) {
        p.setPen(Theme::primary(scheme));
        g.grammar.draw(&p, g.correction.topLeft());
    } else {
        QFont struck = textFont();
        struck.setStrikeOut(true);
        p.setFont(struck);
        p.setPen(Theme::secondary(scheme));
        p.drawText(g.original, Qt::AlignLeft | Qt::AlignVCenter, fix_.original);
        SymbolIcon::paint(p, g.arrow, QStringLiteral("arrow.right"), Theme::tertiary(scheme));
        p.setFont(strongFont());
        p.setPen(OverlayStyle::green());
        p.drawText(g.replacement, Qt::AlignLeft | Qt::AlignVCenter, fix_.replacement);
    }

    Shapes::fillRoundedRect(p, g.hint, hintRadius, Theme::quaternary(scheme));
    p.setFont(hintFont());
    p.setPen(Theme::secondary(scheme));
    p.drawText(g.hint, Qt::AlignCenter, hint_);
}

} // namespace moxly

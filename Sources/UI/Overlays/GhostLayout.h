#pragma once
// Where the ghost text goes, in what font and colour, how it wraps and where its key hint sits: a
// pure function of the text, the snapshot and the look settings.
//
// Two forms. Inline: the text continues the line at the caret in the field's own font and colour
// (faded), wrapping onto up to three more lines that start at the line start. Pill: when other text
// follows the caret on the line, the text goes into a small label just under the caret.
//
// Everything is in design coordinates (origin at the lower left of the primary screen, y up);
// line origins and the hint badge are relative to the frame, still y up.
#include "Core/Field/TextContext.h"
#include "Core/Settings/Shortcut.h"
#include "UI/Design/Theme.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

namespace moxly {

class Screens;
class TextMetrics;

struct GhostLayout {
    struct Line {
        QString text;
        QPointF origin;  // left end of the baseline
        bool operator==(const Line&) const = default;
    };

    QRectF frame;                 // the panel on screen
    QList<Line> lines;
    QFont font;
    QColor color;
    std::optional<QString> hint;  // absent when key hints are off
    QRectF hintRect;              // the hint badge (all zero without a hint)
    bool pill = false;

    struct Inputs {
        double opacity = 0.5;                   // the ghost opacity setting
        std::optional<Shortcut> hintShortcut;   // the accept-word shortcut while hints are on
        ColorScheme scheme = ColorScheme::light;  // for the pill's label colour
    };

    // The layout, or nothing when the text cannot be placed (no caret for the inline form, no
    // caret or field for the pill, nothing left to draw).
    static std::optional<GhostLayout> make(const QString& text, const TextContext& ctx, const Inputs& inputs,
                                           const TextMetrics& metrics, const Screens& screens);

    // The font the text is measured in: the field's font, else the system font at 0.76 × the
    // caret's height (10…40 points). Nothing without either.
    static std::optional<QFont> textFont(const TextContext& ctx, const TextMetrics& metrics);
    // The field's colour (when it is a valid colour) faded by the opacity, else grey.
    static QColor textColor(const TextContext& ctx, double opacity);
    // True when the rest of the line holds more than blanks and closing brackets or quotes.
    static bool wantsPill(const TextContext& ctx);

    static constexpr double pillHeight = 28;
    static constexpr double pillMaxTextWidth = 420;
};

} // namespace moxly

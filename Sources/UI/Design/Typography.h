#pragma once
// The fonts of the windows. Sizes are in design points; one point is one logical pixel, whatever
// the screen's dots per inch.
//
//   system   Inter (fonts-inter): body text, rows, badges
//   rounded  Comfortaa (fonts-comfortaa): titles, control labels, key caps; "heavy" is its boldest
//   mono     DejaVu Sans Mono (fonts-dejavu-core)
//   emoji    Noto Color Emoji (fonts-noto-color-emoji), the fallback of the others for emoji
//
//     label->setFont(Typography::rounded(32, QFont::Black));
//     label->setFont(Typography::style(TextStyle::callout));
//
// install() registers the fonts' files (found through fontconfig) once and makes Inter the
// application font; a missing font is logged once, naming its package, and Qt's default family
// stands in.
#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>


namespace moxly {

enum class TextStyle { title2, title3, body, callout, caption };

class Typography {
public:
    enum class Family { system, rounded, mono, emoji };
    struct Requirement {
        Family family;
        QString name;      // the fontconfig family name
        QString package;   // the Debian package that ships it
    };

    // Registers the fonts and sets the application font (system, 13). Safe to call again.
    static void install();
    static const std::vector<Requirement>& requirements();
    // The font files fontconfig knows for a family name (empty when it is not installed).
    static QStringList filesOf(const QString& familyName);
    // The requirements whose family is not installed.
    static std::vector<Requirement> missing();

    static QFont system(qreal points, QFont::Weight weight = QFont::Normal);
    // Comfortaa has light to bold; heavier weights give its bold.
    static QFont rounded(qreal points, QFont::Weight weight = QFont::Normal);
    static QFont mono(qreal points, QFont::Weight weight = QFont::Normal);
    // The system font in a text style's size (title2 17, title3 15, body 13, callout 12, caption 10).
    static QFont style(TextStyle style, QFont::Weight weight = QFont::Normal);
    static qreal size(TextStyle style);

    // A font of the family at a size in design points (converted by the screen's logical DPI).
    static QFont make(Family family, qreal points, QFont::Weight weight);
    // A font's size in design points (pixels), whichever way it was given.
    static qreal pixelSize(const QFont& font);
    static QString familyName(Family family);
};

} // namespace moxly

#pragma once
// Where a field shows the text before its caret. Some toolkits report a character's box away from
// the line they draw it on (Qt's single-line fields give the field's top rather than its centred
// line; its plain-text editors leave out the document's margin and the paragraph's place, so every
// paragraph reports the first one's line). The ghost belongs on the drawn line, so the text before
// the caret is drawn here in the field's font, right-aligned at the caret and placed as the ghost
// would be, and that picture is moved up and down the field's column on the screen until its
// glyphs cover the field's own; the box is moved by as much when one place matches clearly. A
// toolkit that reports the drawn line is left as it is (the best place is where it said). The
// search looks near the reported place first and along the whole field only when the text is not
// there (the caller's choice of column).
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

namespace moxly {

class TextLineFinder {
public:
    // The text before the caret that is drawn and looked for: at most the last `maxCharacters`
    // of the caret's line, without leading blanks; empty when it has too little to tell lines
    // apart.
    static QString tail(const QString& textBefore, int maxCharacters = 14);

    // The largest glyphs drawn: at most `maxHeightPerCaret` times as high as the caret box (and
    // `maxHeight` pixels), at most `maxWidth` pixels wide. The picture is 3 pixels larger each way,
    // so it never takes more than 17 MB whatever font the field reports.
    static constexpr int maxHeightPerCaret = 2;
    static constexpr int maxHeight = 1024;
    static constexpr int maxWidth = 4096;

    // `text` drawn in `font` as the ghost sits for a caret box `caret` (screen pixels, y down):
    // ending at the caret's left edge, its glyphs centred on the box's middle. The picture's
    // top-left corner on the screen is `origin`. A null picture when the glyphs are larger than
    // the bounds above (shift() finds no place for it).
    static QImage draw(const QString& text, const QFont& font, const QRect& caret, QPoint& origin);

    // How far down (negative: up) `glyphs`, placed at `origin` in `screen`'s pixels, must move for
    // its glyphs to lie on the screen's: 0 when they match where they are and no other place
    // matches clearly better; nullopt when the screen shows nothing like them.
    static std::optional<int> shift(const QImage& screen, const QImage& glyphs, QPoint origin);
};

} // namespace moxly

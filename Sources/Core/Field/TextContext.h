#pragma once
// One picture of the focused text field at one moment, as a text source read it. Positions and
// lengths of text are UTF-16 code units; geometry is in AppKit's screen coordinates (origin at the
// lower-left corner of the primary screen, y upwards). Built only by the text sources, read by
// everyone else, changed by nobody.
#include "Platform/AXElement.h"
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <optional>

namespace moxly {

struct TextContext {
    // Identity of the field across snapshots; compared for equality only.
    QString fieldKey;
    int32_t pid = 0;
    std::optional<QString> bundleID;
    QString appName;
    // At most the last maxTextBefore units before the caret.
    QString textBefore;
    // At most maxTextAfter units from the end of the selection.
    QString textAfter;
    // The field may hold text after the selection that could not be read (textAfter is then
    // empty): it is not known what follows the caret.
    bool textAfterUnknown = false;
    // Start of the selection; never negative.
    qint64 caretLocation = 0;
    bool hasSelection = false;
    // 1 point wide, as high as the line at the caret.
    std::optional<QRectF> caretRect;
    std::optional<double> lineStartX;
    std::optional<double> lineHeight;
    std::optional<QRectF> fieldFrame;
    bool isSingleLine = false;
    std::optional<QFont> font;
    std::optional<QColor> textColor;
    std::optional<QString> windowTitle;
    // Host of the web page, without a leading "www.", in a browser only.
    std::optional<QString> domain;
    // The page's address could not be read (domain is then absent): the field may sit on any
    // site, which is not the same as on none.
    bool domainUnknown = false;
    // The focused element; absent for the practice window.
    std::optional<AXElement> element;

    static constexpr qint64 maxTextBefore = 2000;
    static constexpr qint64 maxTextAfter = 300;

    // textAfter up to, not including, its first line feed or carriage return.
    QString restOfLine() const;

    // The key of another application's field: "<pid>-<element hash>".
    static QString axFieldKey(int32_t pid, const AXElement& element);
    // The key of the practice window's field: "local-<identity>".
    static QString localFieldKey(quintptr identity);

    // The range textBefore covers for a caret at `caret` (empty when the caret is at 0 or before).
    static AXRange rangeBefore(qint64 caret);
    // The range textAfter covers when the selection ends at `end` in a text of `total` units
    // (empty at or beyond the end of the text).
    static AXRange rangeAfter(qint64 end, qint64 total);
};

} // namespace moxly

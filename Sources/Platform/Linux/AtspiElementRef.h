#pragma once
// One element of another application, read over the accessibility bus (AT-SPI2). The attribute
// names are the layer's ("AXRole", "AXSelectedTextRange", "AXBoundsForRange", …); this reference
// answers them from the element's AT-SPI role, states and its Text, Component and EditableText
// interfaces:
//
//   AXRole, AXSubrole        from the role; the password-text role makes "AXSecureTextField",
//                            whatever else the element says
//   AXValue, AXNumberOfCharacters, AXSelectedTextRange, AXInsertionPointLineNumber
//                            the Text interface (caret offset, first selection)
//   AXFrame, AXPosition, AXSize   the Component extents in screen coordinates (top-left origin)
//   AXURL                    of a web document: the page's address (the Document interface's
//                            "DocURL" in Firefox, "URI" in Chromium)
//   AXTitle, AXDescription, AXPlaceholderValue, AXIdentifier   name, description, object attributes
//   AXParent, AXChildren, AXWindow, AXFocusedWindow, AXFocusedUIElement   the tree and the focus
//   AXEditable               the editable state; AXValue is settable with EditableText
//   AXStringForRange, AXBoundsForRange, AXAttributedStringForRange, AXLineForIndex,
//   AXRangeForLine           parameterized, from the Text interface (LINE granularity for lines;
//                            font family, size and foreground colour from the text attributes)
//
// Text positions are UTF-16 code units here, as everywhere in the layer. The bus counts characters
// (code points), and the reference converts between the two through the field's text; Qt's
// applications already answer in UTF-16 units and are taken as they are.
//
// Rectangles are in screen coordinates where the application offers them; where it does not
// (GTK 4), in its window's coordinates moved by where that window lies on the screen
// (WindowOriginX11). Font families are reported as fontconfig resolves the application's name
// for them (FontconfigFamily), sizes in logical pixels as the toolkit means them (AtspiFontSize).
//
// A field that is a password field is never read: every text attribute of it fails.
//
// A question the application answers with an error, or not within the time-out (a busy
// application), fails the attribute (CannotComplete): libatspi's stand-in answers (a caret at -1,
// no selection, no characters, an empty text) are never taken for the application's. The owner
// is told of a read that waited out its time-out (AccessibilityAtspi::readUnanswered).
#include "Platform/AXElement.h"
#include "Platform/Linux/AtspiFontSize.h"
#include <QPoint>
#include <QRectF>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiRect AtspiRect;
typedef struct _AtspiText AtspiText;
typedef struct _GError GError;

namespace moxly {

class AccessibilityAtspi;

class AtspiElementRef final : public AXElementRef {
public:
    // Takes a reference of its own to `accessible`; null stands for the system-wide element.
    // Must be created on the loop thread.
    AtspiElementRef(AccessibilityAtspi& owner, AtspiAccessible* accessible);
    ~AtspiElementRef() override;

    AXResult<AXValue> attribute(const QString& name) override;
    AXResult<QStringList> attributeNames() override;
    AXResult<QStringList> parameterizedAttributeNames() override;
    AXResult<AXValue> parameterizedAttribute(const QString& name, const AXValue& parameter) override;
    AXResult<bool> isSettable(const QString& name) override;
    AXError setAttribute(const QString& name, const AXValue& value) override;
    AXError setMessagingTimeout(double seconds) override;
    AXResult<int32_t> pid() override;
    bool isEqual(const AXElementRef& other) const override;
    size_t hash() const override;

    AtspiAccessible* accessible() const { return accessible_; }
    bool isSystemWide() const { return !accessible_; }

    // UTF-16 offset of code point `points` in `text`, and back (clamped to the text). With
    // `unpadded`, the zero-width no-break spaces (U+FEFF) in `text` are not counted in UTF-16
    // units, and a UTF-16 offset just before some lands after them (see unpadded()).
    static qint64 utf16Offset(const QString& text, qint64 points, bool unpadded = false);
    static qint64 pointOffset(const QString& text, qint64 utf16, bool unpadded = false);
    // The bus's UTF-8 text as the layer holds it: every character the application counts, a
    // zero-width no-break space (U+FEFF) at the start too.
    static QString busText(const char* utf8);
    // `text` without its zero-width no-break spaces: Firefox puts one after every emoji in the
    // text it gives the bus (and counts it in its offsets), which the page's text does not hold.
    static QString unpadded(const QString& text);

private:
    AXResult<AXValue> attributeOnLoop(const QString& name);
    AXResult<AXValue> parameterizedOnLoop(const QString& name, const AXValue& parameter);
    // Sets the bus's time-out for this element's calls; answers it in milliseconds.
    int applyTimeout();
    // Loop thread: around one read, tells the owner when it failed for want of an answer.
    class Unanswered {
    public:
        explicit Unanswered(AtspiElementRef& element);
        void check(AXError error) const;

    private:
        AtspiElementRef& element_;
        const int timeoutMs_;
        const std::chrono::steady_clock::time_point start_;
    };
    // Loop thread: what the application's toolkit does (read once).
    void readToolkit();
    // Whether the application counts offsets in UTF-16 units, and the conversions.
    bool countsUtf16();
    qint64 toUnits(const QString& text, qint64 offset);
    qint64 toPoints(const QString& text, qint64 units);
    // The field's text as the layer gives it, from the bus's text.
    QString shown(const QString& text);

    AccessibilityAtspi& owner_;
    AtspiAccessible* accessible_;
    QString busName_;
    QString path_;
    std::atomic<double> timeout_{0};
    int callTimeoutMs_ = 0; // loop thread: the time-out of the calls under way
    // Loop thread: a rectangle on the screen from a question asked in the coordinate type given
    // (an AtspiCoordType); `failed` when the application answered with an error.
    std::optional<QRectF> onScreen(const std::function<AtspiRect*(int, GError**)>& ask, bool& failed);
    // The box of the character at `start` (end < 0) or of the range, on the screen.
    std::optional<QRectF> characterBox(AtspiText* text, int start, int end);
    // Where the coordinates of the element's window begin on the screen.
    std::optional<QPoint> windowOrigin();
    // How the toolkit means a bare number among the text's attributes: `runSize` is the size the
    // run at hand has.
    AtspiFontSize::BareNumber bareSizeUnit(AtspiText* text, const QString& runSize);

    bool toolkitKnown_ = false; // loop thread
    bool countsUtf16_ = false;
    bool screenCoordinates_ = true;
    bool defaultSizeInPixels_ = false; // GTK 4 (AtspiFontSize)
    bool padsEmoji_ = false;           // Firefox (unpadded())
};

} // namespace moxly

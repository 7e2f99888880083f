// libatspi's and GLib's headers first: Qt's keyword macros clash with them.
#include <atspi/atspi.h>

#include "Platform/Linux/AtspiElementRef.h"
#include "Platform/Linux/AccessibilityAtspi.h"
#include "Platform/Linux/AtspiLoop.h"
#include "Platform/Linux/AtspiFontSize.h"
#include "Platform/Linux/FontconfigFamily.h"
#include "Platform/Linux/WindowOriginX11.h"
#include <QColor>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace moxly {

namespace {

const QString kSecure = QStringLiteral("AXSecureTextField");
// A terminal is a text area whose typing goes to a shell.
const QString kTerminal = QStringLiteral("AXTerminal");

// Whether a call answered with an error (a refusal, a time-out, an application gone); the error
// is freed.
bool failed(GError*& error)
{
    if (!error)
        return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

// Whether a call that took `waitedMs` waited out its time-out (the bus's timer may end a moment
// early).
bool waitedOut(int64_t waitedMs, int timeoutMs) { return waitedMs * 10 >= int64_t(timeoutMs) * 9; }

struct Facts {
    AtspiRole role = ATSPI_ROLE_INVALID;
    bool unanswered = false; // the role or the states could not be asked
    bool multiLine = false;
    bool editable = false;
    bool focused = false;
};

// With `timeoutMs`, states that came back empty only after the time-out count as unanswered
// (libatspi reports no error for them: a busy application's field would pass for one neither
// editable nor multi-line).
Facts factsOf(AtspiAccessible* a, int timeoutMs = 0)
{
    Facts f;
    GError* error = nullptr;
    f.role = atspi_accessible_get_role(a, &error);
    f.unanswered = failed(error);
    const auto asked = std::chrono::steady_clock::now();
    if (AtspiStateSet* states = atspi_accessible_get_state_set(a)) {
        f.multiLine = atspi_state_set_contains(states, ATSPI_STATE_MULTI_LINE);
        f.editable = atspi_state_set_contains(states, ATSPI_STATE_EDITABLE)
            && !atspi_state_set_contains(states, ATSPI_STATE_READ_ONLY);
        f.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        if (timeoutMs > 0 && atspi_state_set_is_empty(states) && waitedOut(waited.count(), timeoutMs))
            f.unanswered = true;
        g_object_unref(states);
    }
    return f;
}

// The bus of this system has no protected state: a password field is known by its role.
bool isSecure(const Facts& f) { return f.role == ATSPI_ROLE_PASSWORD_TEXT; }

QString roleName(const Facts& f)
{
    if (isSecure(f))
        return kSecure;
    switch (f.role) {
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_TEXT:
        // Entries and text boxes are one role for one line and for many: the multi-line state
        // tells them apart (a browser's textarea is a multi-line entry; Qt leaves its single-line
        // fields unmarked).
        return f.multiLine ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField");
    case ATSPI_ROLE_SPIN_BUTTON:
        return QStringLiteral("AXTextField");
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_TERMINAL:
        return QStringLiteral("AXTextArea");
    case ATSPI_ROLE_COMBO_BOX:
        return QStringLiteral("AXComboBox");
    case ATSPI_ROLE_APPLICATION:
        return QStringLiteral("AXApplication");
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
        return QStringLiteral("AXWindow");
    case ATSPI_ROLE_PUSH_BUTTON:
        return QStringLiteral("AXButton");
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
        return QStringLiteral("AXStaticText");
    case ATSPI_ROLE_HEADING:
        return QStringLiteral("AXHeading");
    case ATSPI_ROLE_LINK:
        return QStringLiteral("AXLink");
    case ATSPI_ROLE_DOCUMENT_WEB:
        return QStringLiteral("AXWebArea");
    case ATSPI_ROLE_SCROLL_PANE:
        return QStringLiteral("AXScrollArea");
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
        return QStringLiteral("AXGroup");
    case ATSPI_ROLE_MENU_BAR:
        return QStringLiteral("AXMenuBar");
    case ATSPI_ROLE_TOOL_BAR:
        return QStringLiteral("AXToolbar");
    case ATSPI_ROLE_SCROLL_BAR:
        return QStringLiteral("AXScrollBar");
    case ATSPI_ROLE_IMAGE:
        return QStringLiteral("AXImage");
    default:
        return QStringLiteral("AXUnknown");
    }
}

QString takeString(gchar* s)
{
    QString result = AtspiElementRef::busText(s);
    g_free(s);
    return result;
}

// A string the application answers, nothing when it answered with an error.
std::optional<QString> takeAnswer(gchar* s, GError*& error)
{
    if (failed(error)) {
        g_free(s);
        return std::nullopt;
    }
    return takeString(s);
}

std::optional<QString> fullText(AtspiText* text)
{
    GError* error = nullptr;
    gchar* s = atspi_text_get_text(text, 0, -1, &error);
    return takeAnswer(s, error);
}

std::optional<int> characterCount(AtspiText* text)
{
    GError* error = nullptr;
    const int count = atspi_text_get_character_count(text, &error);
    if (failed(error))
        return std::nullopt;
    return count;
}

// The caret and the first selection in the bus's offsets (start and end are the caret's without
// a selection); nothing when the application leaves one of the questions unanswered.
struct Selection {
    int caret = 0;
    int start = 0;
    int end = 0;
};

std::optional<Selection> selectionOf(AtspiText* text)
{
    GError* error = nullptr;
    Selection s;
    s.caret = atspi_text_get_caret_offset(text, &error);
    if (failed(error))
        return std::nullopt;
    s.start = s.end = s.caret;
    const int selections = atspi_text_get_n_selections(text, &error);
    if (failed(error))
        return std::nullopt;
    if (selections > 0) {
        AtspiRange* range = atspi_text_get_selection(text, 0, &error);
        const bool unanswered = failed(error);
        if (range && !unanswered && range->end_offset > range->start_offset) {
            s.start = range->start_offset;
            s.end = range->end_offset;
        }
        g_free(range);
        if (unanswered)
            return std::nullopt;
    }
    return s;
}

std::optional<QRectF> takeRect(AtspiRect* r)
{
    if (!r)
        return std::nullopt;
    const QRectF rect(r->x, r->y, r->width, r->height);
    g_free(r);
    return rect;
}

AtspiAccessible* parentOf(AtspiAccessible* a) { return atspi_accessible_get_parent(a, nullptr); }

// The window that holds the element: the nearest frame, window or dialog above it, else the
// application's child it sits in (Qt's plain top-level widgets have no window role).
AtspiAccessible* windowOf(AtspiAccessible* a)
{
    AtspiAccessible* current = static_cast<AtspiAccessible*>(g_object_ref(a));
    for (int depth = 0; current && depth < 200; ++depth) {
        const AtspiRole role = atspi_accessible_get_role(current, nullptr);
        if (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG)
            return current;
        if (role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME)
            break;
        AtspiAccessible* parent = parentOf(current);
        if (parent && atspi_accessible_get_role(parent, nullptr) == ATSPI_ROLE_APPLICATION) {
            g_object_unref(parent);
            return current;
        }
        g_object_unref(current);
        current = parent;
    }
    if (current)
        g_object_unref(current);
    return nullptr;
}

// The line (LINE granularity) that holds `offset`, walking the lines from the start; with
// `wanted` >= 0, the range of that line instead. Lines are (number, start, end) in the bus's offsets.
struct Line {
    int number = -1;
    int start = 0;
    int end = 0;
};

// `unanswered` tells a line the application did not answer for from a line there is not.
std::optional<Line> walkLines(AtspiText* text, int count, int offset, int wanted, bool& unanswered)
{
    unanswered = false;
    GError* error = nullptr;
    int position = 0;
    int number = 0;
    int previousStart = -1;
    for (int guard = 0; guard < 100000; ++guard) {
        const int at = std::min(position, std::max(count - 1, 0));
        AtspiTextRange* range = atspi_text_get_string_at_offset(text, at, ATSPI_TEXT_GRANULARITY_LINE, &error);
        // Toolkits without the granularity call answer with an empty range, or an error: ask by
        // boundary.
        const bool refused = failed(error);
        if (range && (refused || (range->end_offset <= range->start_offset && count > 0))) {
            g_free(range->content);
            g_free(range);
            range = atspi_text_get_text_at_offset(text, at, ATSPI_TEXT_BOUNDARY_LINE_START, &error);
        }
        if (failed(error)) {
            unanswered = true;
            if (range) {
                g_free(range->content);
                g_free(range);
            }
            return std::nullopt;
        }
        if (!range)
            return std::nullopt;
        const Line line{number, range->start_offset, range->end_offset};
        g_free(range->content);
        g_free(range);
        if (line.start == previousStart) {
            // The line break itself still belongs to the line (Qt): the next line begins after it.
            if (position > line.end || line.end + 1 > count)
                return wanted >= 0 ? std::nullopt : std::optional<Line>(Line{number - 1, line.start, line.end});
            position = line.end + 1;
            continue;
        }
        if (wanted >= 0 ? line.number == wanted : (offset < line.end || line.end >= count))
            return line;
        if (line.end >= count)
            return wanted >= 0 ? std::nullopt : std::optional<Line>(line);
        previousStart = line.start;
        position = std::max(line.end, position + 1);
        ++number;
    }
    return std::nullopt;
}

// The line that holds `offset` or, with `wanted` >= 0, that line (walkLines()).
std::optional<Line> findLine(AtspiText* text, int offset, int wanted, bool& unanswered)
{
    const std::optional<int> count = characterCount(text);
    unanswered = !count;
    return count ? walkLines(text, *count, offset, wanted, unanswered) : std::nullopt;
}

AXResult<AXValue> lineNumberAt(AtspiText* text, int offset)
{
    bool unanswered = false;
    if (const auto line = findLine(text, offset, -1, unanswered))
        return {AXError::Success, AXValue(qint64(line->number))};
    return {unanswered ? AXError::CannotComplete : AXError::NoValue, {}};
}

// The address of the page a web document shows: browsers name it among the Document interface's
// attributes, Firefox as "DocURL", Chromium as "URI". Nothing when the page has none; `unanswered`
// when no address came and a read failed or timed out (a page whose address is not known, not a
// page without one).
std::optional<QString> documentAddress(AtspiAccessible* a, bool& unanswered)
{
    unanswered = false;
    AtspiDocument* document = atspi_accessible_get_document_iface(a);
    if (!document)
        return std::nullopt;
    std::optional<QString> address;
    for (const char* key : {"DocURL", "URI"}) {
        GError* error = nullptr;
        gchar* value = atspi_document_get_document_attribute_value(document, const_cast<gchar*>(key), &error);
        const std::optional<QString> text = takeAnswer(value, error);
        if (!text) {
            unanswered = true;
        } else if (!text->isEmpty()) {
            address = text;
            unanswered = false;
            break;
        }
    }
    g_object_unref(document);
    return address;
}

QColor parseColor(const QString& value)
{
    const QStringList parts = value.split(u',');
    if (parts.size() < 3)
        return {};
    auto channel = [](const QString& p) {
        const int v = p.trimmed().toInt();
        // Some toolkits report 16-bit channels.
        return v > 255 ? v / 257 : v;
    };
    return QColor(channel(parts[0]), channel(parts[1]), channel(parts[2]));
}

} // namespace

AtspiElementRef::AtspiElementRef(AccessibilityAtspi& owner, AtspiAccessible* accessible)
    : owner_(owner), accessible_(accessible ? static_cast<AtspiAccessible*>(g_object_ref(accessible)) : nullptr)
{
    if (accessible_) {
        AtspiObject* object = ATSPI_OBJECT(accessible_);
        busName_ = object->app ? QString::fromUtf8(object->app->bus_name) : QString();
        path_ = QString::fromUtf8(object->path);
    }
}

AtspiElementRef::~AtspiElementRef()
{
    if (!accessible_)
        return;
    // libatspi's caches belong to the loop thread.
    AtspiAccessible* accessible = accessible_;
    AtspiLoop::shared().post([accessible] { g_object_unref(accessible); });
}

namespace {

constexpr char16_t kPadding = 0xFEFF;

// The UTF-16 units of the code point at `i` in `text`.
qint64 unitsAt(const QString& text, qint64 i)
{
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
}

} // namespace

qint64 AtspiElementRef::utf16Offset(const QString& text, qint64 points, bool unpadded)
{
    qint64 units = 0;
    qint64 i = 0;
    for (qint64 p = 0; p < points && i < text.size(); ++p) {
        const qint64 step = unitsAt(text, i);
        if (!(unpadded && text.at(i) == kPadding))
            units += step;
        i += step;
    }
    return units;
}

qint64 AtspiElementRef::pointOffset(const QString& text, qint64 utf16, bool unpadded)
{
    qint64 points = 0;
    qint64 units = 0;
    qint64 i = 0;
    const auto padding = [&] { return unpadded && i < text.size() && text.at(i) == kPadding; };
    while (i < text.size() && (units < utf16 || padding())) {
        const qint64 step = unitsAt(text, i);
        if (!padding())
            units += step;
        i += step;
        ++points;
    }
    return points;
}

QString AtspiElementRef::busText(const char* utf8)
{
    if (!utf8)
        return {};
    // Qt's plain conversion drops a byte-order mark at the start, which the application counts
    // as a character (a zero-width no-break space) like any other.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder(QByteArrayView(utf8));
}

QString AtspiElementRef::unpadded(const QString& text)
{
    QString result = text;
    result.remove(QChar(kPadding));
    return result;
}

void AtspiElementRef::readToolkit()
{
    if (toolkitKnown_)
        return;
    // The toolkit is a property of the application's root object.
    AtspiAccessible* app = atspi_accessible_get_application(accessible_, nullptr);
    GError* error = nullptr;
    const QString toolkit = app ? takeString(atspi_accessible_get_toolkit_name(app, &error)) : QString();
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
    const QString version = app ? takeString(atspi_accessible_get_toolkit_version(app, &error)) : QString();
    if (error)
        g_error_free(error);
    // Qt's bridge counts its offsets in UTF-16 units, as Qt's strings do; the others in
    // characters, as the bus specifies.
    countsUtf16_ = toolkit.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0;
    // GTK 4 has no screen coordinates on X11: it refuses them for text and answers component
    // extents relative to the window whatever is asked.
    const bool gtk4 = toolkit.compare(QLatin1String("GTK"), Qt::CaseInsensitive) == 0 && version.section(u'.', 0, 0).toInt() >= 4;
    screenCoordinates_ = !gtk4;
    // GTK 4 writes the size of a widget's own font in pixels (its style's unit), cut to a whole
    // number; a size a text tag sets is in points.
    defaultSizeInPixels_ = gtk4;
    padsEmoji_ = toolkit.compare(QLatin1String("Gecko"), Qt::CaseInsensitive) == 0;
    toolkitKnown_ = app != nullptr;
    if (app)
        g_object_unref(app);
}

bool AtspiElementRef::countsUtf16()
{
    readToolkit();
    return countsUtf16_;
}

std::optional<QRectF> AtspiElementRef::onScreen(const std::function<AtspiRect*(int, GError**)>& ask,
                                                bool& failed)
{
    readToolkit();
    failed = false;
    GError* error = nullptr;
    if (screenCoordinates_) {
        auto rect = takeRect(ask(ATSPI_COORD_TYPE_SCREEN, &error));
        if (!error)
            return rect;
        g_error_free(error);
        error = nullptr;
    }
    // Window coordinates, moved by where the window's own coordinates begin on the screen.
    auto rect = takeRect(ask(ATSPI_COORD_TYPE_WINDOW, &error));
    if (error) {
        g_error_free(error);
        failed = true;
        return std::nullopt;
    }
    if (!rect)
        return std::nullopt;
    const std::optional<QPoint> origin = windowOrigin();
    if (!origin)
        return std::nullopt;
    return rect->translated(*origin);
}

std::optional<QRectF> AtspiElementRef::characterBox(AtspiText* text, int start, int end)
{
    bool failed = false;
    return onScreen(
        [&](int type, GError** error) {
            return end < 0 ? atspi_text_get_character_extents(text, start, AtspiCoordType(type), error)
                           : atspi_text_get_range_extents(text, start, end, AtspiCoordType(type), error);
        },
        failed);
}

std::optional<QPoint> AtspiElementRef::windowOrigin()
{
    AtspiAccessible* window = windowOf(accessible_);
    if (!window)
        return std::nullopt;
    const QString title = takeString(atspi_accessible_get_name(window, nullptr));
    QSize size;
    if (AtspiComponent* component = atspi_accessible_get_component_iface(window)) {
        if (const auto extents = takeRect(atspi_component_get_extents(component, ATSPI_COORD_TYPE_WINDOW, nullptr)))
            size = extents->size().toSize();
        g_object_unref(component);
    }
    g_object_unref(window);
    return WindowOriginX11::origin(owner_.pidOf(accessible_), title, size);
}

AtspiFontSize::BareNumber AtspiElementRef::bareSizeUnit(AtspiText* text, const QString& runSize)
{
    readToolkit();
    if (!defaultSizeInPixels_)
        return AtspiFontSize::BareNumber::Points;
    // The widget's own font is the text's default; a run sized otherwise has it from a tag.
    QString defaultSize;
    if (GHashTable* defaults = atspi_text_get_default_attributes(text, nullptr)) {
        if (const auto* v = static_cast<const char*>(g_hash_table_lookup(defaults, "size")))
            defaultSize = QString::fromUtf8(v);
        g_hash_table_unref(defaults);
    }
    return defaultSize.isEmpty() || defaultSize == runSize ? AtspiFontSize::BareNumber::CutPixels
                                                           : AtspiFontSize::BareNumber::Points;
}

qint64 AtspiElementRef::toUnits(const QString& text, qint64 offset)
{
    return countsUtf16() ? std::clamp<qint64>(offset, 0, text.size()) : utf16Offset(text, offset, padsEmoji_);
}

qint64 AtspiElementRef::toPoints(const QString& text, qint64 units)
{
    return countsUtf16() ? std::clamp<qint64>(units, 0, text.size()) : pointOffset(text, units, padsEmoji_);
}

QString AtspiElementRef::shown(const QString& text)
{
    readToolkit();
    return padsEmoji_ ? unpadded(text) : text;
}

int AtspiElementRef::applyTimeout()
{
    const double own = timeout_.load();
    const double seconds = own > 0 ? own : owner_.defaultTimeout();
    const int ms = std::max(1, int(std::lround(seconds * 1000)));
    atspi_set_timeout(ms, ms);
    callTimeoutMs_ = ms;
    return ms;
}

AtspiElementRef::Unanswered::Unanswered(AtspiElementRef& element)
    : element_(element), timeoutMs_(element.applyTimeout()), start_(std::chrono::steady_clock::now())
{
}

void AtspiElementRef::Unanswered::check(AXError error) const
{
    // A failure that came only after the time-out: the application did not answer (an
    // application that refuses answers at once).
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    if (error == AXError::CannotComplete && element_.accessible_ && waitedOut(waited.count(), timeoutMs_))
        element_.owner_.readUnanswered(element_.accessible_);
}

AXResult<AXValue> AtspiElementRef::attribute(const QString& name)
{
    // The focus is known without asking the bus (the owner follows its events).
    if (name == QLatin1String("AXFocusedUIElement") || (!accessible_ && name == QLatin1String("AXFocusedApplication")))
        return owner_.focused(name, busName_);
    AXResult<AXValue> result;
    AtspiLoop::shared().call([&] {
        const Unanswered watch(*this);
        result = attributeOnLoop(name);
        watch.check(result.error);
    });
    return result;
}

AXResult<AXValue> AtspiElementRef::attributeOnLoop(const QString& name)
{
    const auto ok = [](AXValue v) { return AXResult<AXValue>{AXError::Success, std::move(v)}; };
    const AXResult<AXValue> unsupported{AXError::AttributeUnsupported, {}};
    const AXResult<AXValue> noValue{AXError::NoValue, {}};

    // The system-wide element answers only the focus (attribute()).
    if (!accessible_)
        return unsupported;

    const Facts facts = factsOf(accessible_, callTimeoutMs_);
    if (facts.unanswered)
        return {AXError::CannotComplete, {}};
    if (facts.role == ATSPI_ROLE_INVALID)
        return {AXError::InvalidUIElement, {}};
    if (name == QLatin1String("AXRole"))
        return ok(AXValue(roleName(facts)));
    if (name == QLatin1String("AXSubrole")) {
        if (isSecure(facts))
            return ok(AXValue(kSecure));
        return facts.role == ATSPI_ROLE_TERMINAL ? ok(AXValue(kTerminal)) : noValue;
    }
    if (name == QLatin1String("AXTitle") || name == QLatin1String("AXDescription")) {
        GError* error = nullptr;
        const std::optional<QString> answer = takeAnswer(name == QLatin1String("AXTitle")
                                                             ? atspi_accessible_get_name(accessible_, &error)
                                                             : atspi_accessible_get_description(accessible_, &error),
                                                         error);
        return answer ? ok(AXValue(*answer)) : AXResult<AXValue>{AXError::CannotComplete, {}};
    }
    if (name == QLatin1String("AXPlaceholderValue") || name == QLatin1String("AXIdentifier")) {
        GHashTable* attributes = atspi_accessible_get_attributes(accessible_, nullptr);
        if (!attributes)
            return noValue;
        const char* key = name == QLatin1String("AXIdentifier") ? "id" : "placeholder-text";
        const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, key));
        const std::optional<QString> found = value ? std::optional(busText(value)) : std::nullopt;
        g_hash_table_unref(attributes);
        return found ? ok(AXValue(*found)) : noValue;
    }
    if (name == QLatin1String("AXURL")) {
        if (facts.role != ATSPI_ROLE_DOCUMENT_WEB)
            return unsupported;
        bool unanswered = false;
        const std::optional<QString> address = documentAddress(accessible_, unanswered);
        if (unanswered)
            return {AXError::CannotComplete, {}};
        return address ? ok(AXValue(*address)) : noValue;
    }
    if (name == QLatin1String("AXEditable"))
        return ok(AXValue(facts.editable));
    if (name == QLatin1String("AXFocused"))
        return ok(AXValue(facts.focused));
    if (name == QLatin1String("AXParent")) {
        // A parent the application did not give is not the top of the tree: a walk up to a web
        // page must not stop below it.
        GError* error = nullptr;
        AtspiAccessible* parent = atspi_accessible_get_parent(accessible_, &error);
        if (failed(error)) {
            if (parent)
                g_object_unref(parent);
            return {AXError::CannotComplete, {}};
        }
        if (!parent)
            return noValue;
        AXElement element = owner_.wrap(parent);
        g_object_unref(parent);
        return ok(AXValue(element));
    }
    if (name == QLatin1String("AXChildren")) {
        QList<AXElement> children;
        GError* error = nullptr;
        const int count = std::min(atspi_accessible_get_child_count(accessible_, &error), 1000);
        if (failed(error))
            return {AXError::CannotComplete, {}};
        for (int i = 0; i < count; ++i) {
            if (AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible_, i, nullptr)) {
                children.append(owner_.wrap(child));
                g_object_unref(child);
            }
        }
        return ok(AXValue(children));
    }
    if (name == QLatin1String("AXWindow") || name == QLatin1String("AXFocusedWindow")) {
        AtspiAccessible* window = nullptr;
        if (name == QLatin1String("AXWindow")) {
            window = windowOf(accessible_);
        } else if (facts.role == ATSPI_ROLE_APPLICATION) {
            const int count = atspi_accessible_get_child_count(accessible_, nullptr);
            for (int i = 0; i < count && !window; ++i) {
                AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible_, i, nullptr);
                if (child && factsOf(child).role != ATSPI_ROLE_INVALID) {
                    AtspiStateSet* states = atspi_accessible_get_state_set(child);
                    if (states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE))
                        window = static_cast<AtspiAccessible*>(g_object_ref(child));
                    if (states)
                        g_object_unref(states);
                }
                if (child)
                    g_object_unref(child);
            }
        }
        if (!window)
            return noValue;
        AXElement element = owner_.wrap(window);
        g_object_unref(window);
        return ok(AXValue(element));
    }
    if (name == QLatin1String("AXFrame") || name == QLatin1String("AXPosition") || name == QLatin1String("AXSize")) {
        AtspiComponent* component = atspi_accessible_get_component_iface(accessible_);
        if (!component)
            return unsupported;
        bool failed = false;
        const auto rect = onScreen(
            [&](int type, GError** e) { return atspi_component_get_extents(component, AtspiCoordType(type), e); }, failed);
        g_object_unref(component);
        if (failed)
            return {AXError::CannotComplete, {}};
        if (!rect)
            return noValue;
        if (name == QLatin1String("AXFrame"))
            return ok(AXValue(*rect));
        if (name == QLatin1String("AXPosition"))
            return ok(AXValue(rect->topLeft()));
        return ok(AXValue(rect->size()));
    }

    // The text of the field: never from a password field.
    const bool textAttribute = name == QLatin1String("AXValue") || name == QLatin1String("AXNumberOfCharacters")
        || name == QLatin1String("AXSelectedTextRange") || name == QLatin1String("AXInsertionPointLineNumber")
        || name == QLatin1String("AXSelectedText");
    if (!textAttribute)
        return unsupported;
    if (isSecure(facts))
        return {AXError::Failure, {}};
    AtspiText* text = atspi_accessible_get_text_iface(accessible_);
    if (!text)
        return unsupported;
    const std::optional<QString> value = fullText(text);
    AXResult<AXValue> result{AXError::CannotComplete, {}};
    if (value) {
        if (name == QLatin1String("AXValue")) {
            result = ok(AXValue(shown(*value)));
        } else if (name == QLatin1String("AXNumberOfCharacters")) {
            result = ok(AXValue(qint64(shown(*value).size())));
        } else if (const std::optional<Selection> selection = selectionOf(text)) {
            // A caret the application reports before the text (none) counts as the start.
            const qint64 from = toUnits(*value, std::max(0, selection->start));
            const qint64 to = toUnits(*value, std::max(0, selection->end));
            if (name == QLatin1String("AXSelectedTextRange")) {
                result = ok(AXValue(AXRange{from, to - from}));
            } else if (name == QLatin1String("AXSelectedText")) {
                result = ok(AXValue(shown(*value).mid(from, to - from)));
            } else {
                result = lineNumberAt(text, std::max(0, selection->caret));
            }
        }
    }
    g_object_unref(text);
    return result;
}

AXResult<QStringList> AtspiElementRef::attributeNames()
{
    QStringList names{QStringLiteral("AXRole"), QStringLiteral("AXSubrole"), QStringLiteral("AXTitle"),
                      QStringLiteral("AXDescription"), QStringLiteral("AXParent"), QStringLiteral("AXChildren"),
                      QStringLiteral("AXWindow"), QStringLiteral("AXFrame"), QStringLiteral("AXPosition"),
                      QStringLiteral("AXSize"), QStringLiteral("AXEditable"), QStringLiteral("AXFocused")};
    if (!accessible_)
        return {AXError::Success, {QStringLiteral("AXFocusedUIElement"), QStringLiteral("AXFocusedApplication")}};
    bool hasText = false;
    AtspiLoop::shared().call([&] {
        applyTimeout();
        if (AtspiText* text = atspi_accessible_get_text_iface(accessible_)) {
            hasText = true;
            g_object_unref(text);
        }
    });
    if (hasText)
        names << QStringLiteral("AXValue") << QStringLiteral("AXNumberOfCharacters")
              << QStringLiteral("AXSelectedTextRange") << QStringLiteral("AXSelectedText")
              << QStringLiteral("AXInsertionPointLineNumber");
    return {AXError::Success, names};
}

AXResult<QStringList> AtspiElementRef::parameterizedAttributeNames()
{
    if (!accessible_)
        return {AXError::Success, {}};
    bool hasText = false;
    AtspiLoop::shared().call([&] {
        applyTimeout();
        if (AtspiText* text = atspi_accessible_get_text_iface(accessible_)) {
            hasText = true;
            g_object_unref(text);
        }
    });
    if (!hasText)
        return {AXError::Success, {}};
    return {AXError::Success,
            {QStringLiteral("AXStringForRange"), QStringLiteral("AXBoundsForRange"),
             QStringLiteral("AXAttributedStringForRange"), QStringLiteral("AXLineForIndex"), QStringLiteral("AXRangeForLine")}};
}

AXResult<AXValue> AtspiElementRef::parameterizedAttribute(const QString& name, const AXValue& parameter)
{
    AXResult<AXValue> result;
    AtspiLoop::shared().call([&] {
        const Unanswered watch(*this);
        result = parameterizedOnLoop(name, parameter);
        watch.check(result.error);
    });
    return result;
}

AXResult<AXValue> AtspiElementRef::parameterizedOnLoop(const QString& name, const AXValue& parameter)
{
    const auto ok = [](AXValue v) { return AXResult<AXValue>{AXError::Success, std::move(v)}; };
    if (!accessible_)
        return {AXError::ParameterizedAttributeUnsupported, {}};
    const bool known = name == QLatin1String("AXStringForRange") || name == QLatin1String("AXBoundsForRange")
        || name == QLatin1String("AXAttributedStringForRange") || name == QLatin1String("AXLineForIndex")
        || name == QLatin1String("AXRangeForLine");
    if (!known)
        return {AXError::ParameterizedAttributeUnsupported, {}};
    const Facts facts = factsOf(accessible_, callTimeoutMs_);
    if (facts.unanswered)
        return {AXError::CannotComplete, {}};
    if (facts.role == ATSPI_ROLE_INVALID)
        return {AXError::InvalidUIElement, {}};
    if (isSecure(facts))
        return {AXError::Failure, {}};
    AtspiText* text = atspi_accessible_get_text_iface(accessible_);
    if (!text)
        return {AXError::ParameterizedAttributeUnsupported, {}};
    AXResult<AXValue> result{AXError::IllegalArgument, {}};
    const std::optional<QString> value = fullText(text);
    const auto range = parameter.toRange();
    const auto number = parameter.toNumber();
    const QString layerText = value ? shown(*value) : QString();
    const qint64 units = layerText.size();
    if (!value) {
        result = {AXError::CannotComplete, {}};
    } else if (name == QLatin1String("AXStringForRange")) {
        if (range && range->location >= 0 && range->length >= 0 && range->location + range->length <= units)
            result = ok(AXValue(layerText.mid(range->location, range->length)));
    } else if (name == QLatin1String("AXBoundsForRange")) {
        if (range && range->location >= 0 && range->length >= 0 && range->location + range->length <= units) {
            const int start = int(toPoints(*value, range->location));
            const int end = int(toPoints(*value, range->location + range->length));
            std::optional<QRectF> rect;
            if (end > start) {
                rect = characterBox(text, start, end);
                // Some toolkits answer ranges with nothing or not at all (GTK 4): the boxes of
                // the first and the last character then, joined when they share a line.
                if (!rect || (rect->width() <= 0 && rect->height() <= 0)) {
                    rect = characterBox(text, start, -1);
                    const auto last = end - 1 > start ? characterBox(text, end - 1, -1) : std::nullopt;
                    if (rect && last && std::abs(last->center().y() - rect->center().y()) < rect->height() / 2)
                        rect = rect->united(*last);
                }
            } else {
                // An empty range is the caret: the left edge of the character after it, or the
                // right edge of the one before it at the end of the text.
                const int count = int(toPoints(*value, units));
                if (start < count) {
                    rect = characterBox(text, start, -1);
                    if (rect)
                        rect = QRectF(rect->x(), rect->y(), 0, rect->height());
                } else if (start > 0) {
                    rect = characterBox(text, start - 1, -1);
                    if (rect)
                        rect = QRectF(rect->right(), rect->y(), 0, rect->height());
                }
            }
            result = rect && rect->height() > 0 ? ok(AXValue(*rect)) : AXResult<AXValue>{AXError::NoValue, {}};
        }
    } else if (name == QLatin1String("AXAttributedStringForRange")) {
        if (range && range->location >= 0 && range->length > 0 && range->location + range->length <= units) {
            const int start = int(toPoints(*value, range->location));
            gint runStart = 0, runEnd = 0;
            GError* error = nullptr;
            GHashTable* attributes = atspi_text_get_attribute_run(text, start, TRUE, &runStart, &runEnd, &error);
            if (failed(error)) {
                if (attributes)
                    g_hash_table_unref(attributes);
                g_object_unref(text);
                return {AXError::CannotComplete, {}};
            }
            AXAttributedString attributed;
            attributed.string = layerText.mid(range->location, range->length);
            AXTextRun run;
            run.location = 0;
            run.length = range->length;
            if (attributes) {
                auto lookup = [&](const char* key) {
                    const auto* v = static_cast<const char*>(g_hash_table_lookup(attributes, key));
                    return busText(v);
                };
                AXValue::Dictionary font;
                // The family as fontconfig draws it for the application (aliases, quoted names
                // and style words resolved).
                const QString reported = lookup("family-name");
                const QString family = reported.trimmed().isEmpty() ? QString() : FontconfigFamily::resolve(reported);
                const double size = AtspiFontSize::logicalPixels(lookup("size"), bareSizeUnit(text, lookup("size")));
                if (!family.isEmpty())
                    font[QStringLiteral("AXFontName")] = AXValue(family);
                if (size > 0)
                    font[QStringLiteral("AXFontSize")] = AXValue(size);
                if (!font.empty())
                    run.attributes[QStringLiteral("AXFont")] = AXValue(font);
                const QColor color = parseColor(lookup("fg-color"));
                if (color.isValid())
                    run.attributes[QStringLiteral("AXForegroundColor")] = AXValue(color);
                g_hash_table_unref(attributes);
            }
            attributed.runs.push_back(run);
            result = ok(AXValue(attributed));
        }
    } else if (name == QLatin1String("AXLineForIndex")) {
        if (number && *number >= 0 && *number <= units)
            result = lineNumberAt(text, int(toPoints(*value, qint64(*number))));
    } else if (name == QLatin1String("AXRangeForLine")) {
        if (number && *number >= 0) {
            bool unanswered = false;
            if (const auto line = findLine(text, 0, int(*number), unanswered)) {
                const qint64 from = toUnits(*value, line->start);
                const qint64 to = toUnits(*value, line->end);
                result = ok(AXValue(AXRange{from, to - from}));
            } else {
                result = {unanswered ? AXError::CannotComplete : AXError::NoValue, {}};
            }
        }
    }
    g_object_unref(text);
    return result;
}

AXResult<bool> AtspiElementRef::isSettable(const QString& name)
{
    if (!accessible_)
        return {AXError::Success, false};
    bool settable = false;
    AtspiLoop::shared().call([&] {
        applyTimeout();
        const Facts facts = factsOf(accessible_, callTimeoutMs_);
        if (name == QLatin1String("AXValue")) {
            if (AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(accessible_)) {
                settable = facts.editable;
                g_object_unref(editable);
            }
        } else if (name == QLatin1String("AXSelectedTextRange")) {
            if (AtspiText* text = atspi_accessible_get_text_iface(accessible_)) {
                settable = !facts.unanswered && !isSecure(facts);
                g_object_unref(text);
            }
        }
    });
    return {AXError::Success, settable};
}

AXError AtspiElementRef::setAttribute(const QString& name, const AXValue& value)
{
    // The switches that other platforms' browsers need have no meaning on the bus.
    if (!accessible_ || name != QLatin1String("AXSelectedTextRange"))
        return AXError::AttributeUnsupported;
    const auto range = value.toRange();
    if (!range)
        return AXError::IllegalArgument;
    AXError error = AXError::Failure;
    AtspiLoop::shared().call([&] {
        applyTimeout();
        // Not where it may be a password field.
        if (const Facts facts = factsOf(accessible_, callTimeoutMs_); facts.unanswered || isSecure(facts))
            return;
        AtspiText* text = atspi_accessible_get_text_iface(accessible_);
        if (!text)
            return;
        if (const auto full = fullText(text)) {
            const int start = int(toPoints(*full, range->location));
            const int end = int(toPoints(*full, range->location + range->length));
            const bool done = end > start ? atspi_text_set_selection(text, 0, start, end, nullptr)
                                                || atspi_text_add_selection(text, start, end, nullptr)
                                          : atspi_text_set_caret_offset(text, start, nullptr);
            error = done ? AXError::Success : AXError::Failure;
        }
        g_object_unref(text);
    });
    return error;
}

AXError AtspiElementRef::setMessagingTimeout(double seconds)
{
    if (!accessible_) {
        owner_.setDefaultTimeout(seconds);
        return AXError::Success;
    }
    timeout_ = std::max(0.0, seconds);
    return AXError::Success;
}

AXResult<int32_t> AtspiElementRef::pid()
{
    if (!accessible_)
        return {AXError::IllegalArgument, 0};
    int32_t pid = 0;
    AtspiLoop::shared().call([&] {
        applyTimeout();
        pid = owner_.pidOf(accessible_);
    });
    return pid > 0 ? AXResult<int32_t>{AXError::Success, pid} : AXResult<int32_t>{AXError::InvalidUIElement, 0};
}

bool AtspiElementRef::isEqual(const AXElementRef& other) const
{
    const auto* o = dynamic_cast<const AtspiElementRef*>(&other);
    if (!o)
        return false;
    if (!accessible_ || !o->accessible_)
        return !accessible_ && !o->accessible_;
    return busName_ == o->busName_ && path_ == o->path_;
}

size_t AtspiElementRef::hash() const
{
    return accessible_ ? size_t(qHash(busName_) ^ (qHash(path_) * 31)) : 0;
}

} // namespace moxly

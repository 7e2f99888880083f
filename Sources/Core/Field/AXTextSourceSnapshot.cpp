// Taking a snapshot of the focused field: which field it is, whether it may be read, the text
// around the caret, and the web page it sits in.
#include "Core/Field/AX.h"
#include "Core/Field/AXTextSource.h"
#include "Core/Field/ScreenGeometry.h"
#include "Support/Scheduler.h"
#include <QUrl>
#include <limits>

namespace moxly {

namespace {

const QString kRole = QStringLiteral("AXRole");
const QString kSubrole = QStringLiteral("AXSubrole");
const QString kValue = QStringLiteral("AXValue");
const QString kEditable = QStringLiteral("AXEditable");
const QString kSecure = QStringLiteral("AXSecureTextField");
const QString kTerminal = QStringLiteral("AXTerminal");

bool isSecure(const QString& role, const QString& subrole)
{
    return role == kSecure || subrole == kSecure;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    if (b > 0 && a > std::numeric_limits<qint64>::max() - b)
        return std::numeric_limits<qint64>::max();
    return a + b;
}

// A window of the text that starts inside a surrogate pair begins with its second half, one that
// ends inside a pair ends with its first half; neither half is a character, so both are dropped.
QString withoutLeadingLowSurrogate(QString s)
{
    if (!s.isEmpty() && s.front().isLowSurrogate())
        s.remove(0, 1);
    return s;
}

QString withoutTrailingHighSurrogate(QString s)
{
    if (!s.isEmpty() && s.back().isHighSurrogate())
        s.chop(1);
    return s;
}

// The field's "AXValue" as a string, read at most once per snapshot.
class LazyValue {
public:
    explicit LazyValue(const AXElement& element) : element_(element) {}
    const std::optional<QString>& get()
    {
        if (!read_) {
            value_ = AX::string(element_, kValue, failed_);
            read_ = true;
        }
        return value_;
    }
    // Whether the read failed, rather than the field having no string value.
    bool failed()
    {
        get();
        return failed_;
    }

private:
    const AXElement& element_;
    std::optional<QString> value_;
    bool read_ = false;
    bool failed_ = false;
};

// The text of the range: "AXStringForRange" when it answers with a string (never longer than the
// range), else the value's substring when the value covers the range.
std::optional<QString> textOfRange(const AXElement& element, AXRange range, LazyValue& value)
{
    if (auto s = AX::stringForRange(element, range))
        return s;
    const std::optional<QString>& v = value.get();
    if (!v || v->size() < range.location + range.length)
        return std::nullopt;
    return v->mid(range.location, range.length);
}

// The host as the text spells it: the parser lower-cases host names, the page's own spelling is
// kept.
QString hostAsWritten(const QString& text, const QString& host)
{
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = text.indexOf(host, start, Qt::CaseInsensitive);
    return at < 0 ? host : text.mid(at, host.size());
}

} // namespace

FieldRead AXTextSource::read()
{
    // Nothing to read, unless a call on the way failed or went unanswered: then the field may
    // still be there.
    const auto none = [](bool failed) {
        return FieldRead::none(failed ? FieldRead::Empty::failed : FieldRead::Empty::noField);
    };
    Accessibility& ax = desktop_.accessibility();
    if (!ax.isProcessTrusted())
        return none(false);

    std::optional<AXElement> observed, attached;
    std::optional<RunningApplication> app;
    {
        std::lock_guard guard(lock_);
        observed = observedElement_;
        app = frontApp_;
        attached = appElement_;
    }
    if (!app || app->pid == ownPid_)
        return none(false);
    const AXElement appElement = attached ? *attached : ax.application(app->pid);

    // The focused element. The system-wide element answers for whichever application has focus,
    // which need not be the one attached: its answer counts only when it belongs to the front
    // application, so that what is read is always that application's field.
    bool focusFailed = false;
    std::optional<AXElement> focused = AX::element(appElement, QStringLiteral("AXFocusedUIElement"), focusFailed);
    if (!focused) {
        bool systemFailed = false;
        focused = AX::element(AX::systemWide(ax), QStringLiteral("AXFocusedUIElement"), systemFailed);
        focusFailed = focusFailed || systemFailed;
        if (focused) {
            const AXResult<int32_t> owner = focused->pid();
            if (!owner.ok() || owner.value != app->pid) {
                focusFailed = focusFailed || AX::failed(owner.error);
                focused.reset();
            }
        }
    }
    if (!focused)
        return none(focusFailed);
    if (!observed || *observed != *focused)
        requestReobservation();
    const AXElement& element = *focused;
    const QString key = TextContext::axFieldKey(app->pid, element);

    bool infoFailed = false;
    const StaticInfo info = staticInfo(element, key, appElement, app->bundleID, infoFailed);
    if (info.skip)
        return none(infoFailed);

    // The selection. Some applications report negative locations or lengths: both count as 0.
    bool selectionFailed = false;
    const std::optional<AXRange> selection =
        AX::range(element, QStringLiteral("AXSelectedTextRange"), selectionFailed);
    if (!selection)
        return none(selectionFailed);
    const qint64 loc = std::max<qint64>(selection->location, 0);
    const qint64 selectionLength = std::max<qint64>(selection->length, 0);

    // The length of the text. The caret stands for it only in a field that has no count and no
    // string value at all; where a read failed, the length is not known, nor what follows the caret.
    LazyValue value(element);
    std::optional<qint64> total;
    bool countFailed = false;
    if (auto count = AX::integer(element, QStringLiteral("AXNumberOfCharacters"), countFailed); count && *count >= 0) {
        total = *count;
    } else if (auto v = value.get()) {
        total = v->size();
    } else if (!countFailed && !value.failed()) {
        total = loc;
    }

    QString before;
    const AXRange beforeRange = TextContext::rangeBefore(loc);
    if (beforeRange.length > 0) {
        // A field that gives no text for its own caret is taken as one that did not answer.
        auto text = textOfRange(element, beforeRange, value);
        if (!text)
            return none(true);
        before = withoutLeadingLowSurrogate(*text);
    }
    if (info.placeholder && !info.placeholder->isEmpty() && info.placeholder->size() == total
        && before == *info.placeholder)
        before.clear();

    QString after;
    bool afterUnknown = !total;
    const qint64 end = saturatingAdd(loc, selectionLength);
    if (total && end < *total) {
        const AXRange afterRange = TextContext::rangeAfter(end, *total);
        if (auto text = textOfRange(element, afterRange, value))
            after = withoutTrailingHighSurrogate(*text);
        else
            afterUnknown = true;
    }

    // Where the length is not known, the caret and the style are looked for as at the end of the
    // text: no question about the text after the caret is asked of a field that could not say.
    const qint64 length = total.value_or(loc);
    const std::optional<QRectF> caret = caretRect(element, key, loc, length, before);
    const std::optional<QRectF> frame = AX::frame(element);
    const StyleInfo look = style(element, key, loc, length, !info.singleLine && caret.has_value(),
                                 caret ? caret->height() : 16.0);

    TextContext ctx;
    ctx.fieldKey = key;
    ctx.pid = app->pid;
    ctx.bundleID = app->bundleID;
    ctx.appName = app->localizedName && !app->localizedName->isEmpty() ? *app->localizedName : QStringLiteral("App");
    ctx.textBefore = before;
    ctx.textAfter = after;
    ctx.textAfterUnknown = afterUnknown;
    ctx.caretLocation = loc;
    ctx.hasSelection = selectionLength > 0;
    if (caret)
        ctx.caretRect = ScreenGeometry::toCocoa(*caret, desktop_.screens());
    ctx.lineStartX = look.lineStartX;
    ctx.lineHeight = look.lineHeight;
    if (frame)
        ctx.fieldFrame = ScreenGeometry::toCocoa(*frame, desktop_.screens());
    ctx.isSingleLine = info.singleLine;
    ctx.font = look.font;
    ctx.textColor = look.color;
    ctx.windowTitle = info.windowTitle;
    const DomainLookup page = cachedDomain(element, *app, key);
    ctx.domain = page.domain;
    ctx.domainUnknown = page.failed;
    ctx.element = element;
    return FieldRead::of(std::move(ctx));
}

AXTextSource::StaticInfo AXTextSource::staticInfo(const AXElement& element, const QString& key,
                                                  const AXElement& appElement,
                                                  const std::optional<QString>& bundleID, bool& failed)
{
    // Role and subrole are read every time: a field can turn into a password field in place, and
    // that must stop the very next snapshot, not one 4 s later.
    bool roleFailed = false;
    bool subroleFailed = false;
    const QString role = AX::string(element, kRole, roleFailed).value_or(QString());
    const QString subrole = AX::string(element, kSubrole, subroleFailed).value_or(QString());
    const bool secure = isSecure(role, subrole);
    // A field that says it is secure is, whatever else failed.
    failed = !secure && (roleFailed || subroleFailed);
    if (!secure && !failed) {
        std::optional<StaticInfo> cached;
        {
            std::lock_guard guard(cacheLock_);
            cached = staticInfo_;
        }
        if (cached && cached->key == key && cached->role == role && main_.now() - cached->at < staticInfoLifetimeMs)
            return *cached;
    }

    StaticInfo info;
    info.key = key;
    info.role = role;
    info.singleLine = role == QLatin1String("AXTextField") || role == QLatin1String("AXComboBox");
    if (secure) {
        info.skip = true;
    } else {
        bool editable;
        if (subrole == kTerminal) {
            // What is typed there goes to a shell: read only where the user turned the
            // application on, whatever the terminal says of itself.
            editable = bundleID && enabledByUser && enabledByUser(*bundleID);
        } else if (role == QLatin1String("AXTextField") || role == QLatin1String("AXTextArea")
                   || role == QLatin1String("AXComboBox")) {
            // A text view the application marks read-only is no field; one that does not say is.
            editable = AX::boolean(element, kEditable).value_or(true);
        } else if (role == QLatin1String("AXGroup") || role == QLatin1String("AXWebArea")
                   || role == QLatin1String("AXScrollArea")) {
            editable = AX::boolean(element, kEditable, failed).value_or(false);
        } else {
            editable = AX::boolean(element, kEditable, failed).value_or(false);
            if (!editable) {
                const AXResult<bool> settable = element.isSettable(kValue);
                editable = settable.ok() && settable.value;
                failed = failed || AX::failed(settable.error);
            }
        }
        info.skip = !editable || (info.singleLine && looksLikeSearchOrAddressField(element, subrole));
        // A failure matters only where it made the field unreadable.
        failed = failed && info.skip;
    }
    if (!info.skip) {
        std::optional<AXElement> window = AX::element(element, QStringLiteral("AXWindow"));
        if (!window)
            window = AX::element(appElement, QStringLiteral("AXFocusedWindow"));
        if (window)
            info.windowTitle = AX::string(*window, QStringLiteral("AXTitle"));
        info.placeholder = AX::string(element, QStringLiteral("AXPlaceholderValue"));
    }
    info.at = main_.now();
    // Only a field that answered is known to be what it is.
    if (!failed) {
        std::lock_guard guard(cacheLock_);
        staticInfo_ = info;
    }
    return info;
}

bool AXTextSource::looksLikeSearchOrAddressField(const AXElement& element, const QString& subrole)
{
    if (subrole == QLatin1String("AXSearchField"))
        return true;
    static const QStringList attributes = {QStringLiteral("AXDescription"), QStringLiteral("AXIdentifier"),
                                           QStringLiteral("AXTitle"), QStringLiteral("AXPlaceholderValue"),
                                           QStringLiteral("AXHelp")};
    static const QStringList words = {QStringLiteral("address"), QStringLiteral("search"), QStringLiteral("url"),
                                      QStringLiteral("omnibox"), QStringLiteral("location bar"),
                                      QStringLiteral("find")};
    QStringList parts;
    for (const QString& name : attributes) {
        if (auto s = AX::string(element, name))
            parts << s->toLower();
    }
    const QString text = parts.join(QLatin1Char(' '));
    for (const QString& word : words) {
        if (text.contains(word))
            return true;
    }
    return false;
}

AXTextSource::DomainLookup AXTextSource::cachedDomain(const AXElement& element, const RunningApplication& app,
                                                     const QString& key)
{
    if (!app.bundleID || !browsers().contains(*app.bundleID))
        return {};
    std::optional<DomainEntry> cached;
    {
        std::lock_guard guard(cacheLock_);
        cached = domainCache_;
    }
    if (cached && cached->key == key && main_.now() - cached->at < domainLifetimeMs)
        return {cached->domain, false};
    const DomainLookup lookup = domain(element);
    // An answer cut short by a failed or unanswered call is not kept: the next snapshot asks
    // again, so that a busy page does not pass for a page without a domain for 3 s.
    if (!lookup.failed) {
        std::lock_guard guard(cacheLock_);
        domainCache_ = DomainEntry{key, lookup.domain, main_.now()};
    }
    return lookup;
}

AXTextSource::DomainLookup AXTextSource::domain(const AXElement& element)
{
    DomainLookup lookup;
    auto read = [&lookup](const AXElement& from, const QString& attribute) -> std::optional<AXValue> {
        AXResult<AXValue> r = from.attribute(attribute);
        if (AX::failed(r.error))
            lookup.failed = true;
        if (!r.ok())
            return std::nullopt;
        return std::move(r.value);
    };
    auto string = [&read](const AXElement& from, const QString& attribute) {
        const std::optional<AXValue> v = read(from, attribute);
        return v ? v->toString() : std::nullopt;
    };

    // The page the user sees decides, not the nearest web area: a rich-text editor in an
    // about:blank frame, or another site's editor framed in the page, is a web area of its own
    // inside the tab's. So the walk goes on to the application and keeps the outermost web area;
    // a walk cut short (a failed read, or deeper than any real page) leaves the page unknown.
    std::optional<AXElement> webArea;
    AXElement current = element;
    bool reachedTop = false;
    for (int i = 0; i < domainWalkLimit && !lookup.failed; ++i) {
        const std::optional<QString> role = string(current, kRole);
        if (role == QStringLiteral("AXWebArea"))
            webArea = current;
        else if (role == QStringLiteral("AXApplication"))
            reachedTop = true;
        if (reachedTop || lookup.failed)
            break;
        const std::optional<AXValue> parentValue = read(current, QStringLiteral("AXParent"));
        const std::optional<AXElement> parent = parentValue ? parentValue->toElement() : std::nullopt;
        if (!parent) {
            reachedTop = !lookup.failed;
            break;
        }
        current = *parent;
    }
    if (!reachedTop) {
        lookup.failed = true;
        return lookup;
    }
    if (!webArea)
        return lookup;

    QString host;
    const std::optional<AXValue> url = read(*webArea, QStringLiteral("AXURL"));
    if (auto u = url ? url->toUrl() : std::nullopt) {
        host = u->host();
    } else if (auto text = string(*webArea, QStringLiteral("AXURL"))) {
        const QUrl parsed(*text);
        if (parsed.isValid() && !parsed.host().isEmpty())
            host = hostAsWritten(*text, parsed.host());
    }
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    if (!host.isEmpty())
        lookup.domain = host;
    return lookup;
}

} // namespace moxly

// The diagnostics report: what the focused field answers to each question a snapshot asks, with
// none of the snapshot's caches or rules, so that a reader can see which question fails.
#include "Core/Field/AX.h"
#include "Core/Field/AXTextSource.h"
#include "Core/Settings/Log.h"
#include <QSysInfo>
#include <charconv>
#include <cmath>

namespace moxly {

namespace {

const QString kNil = QStringLiteral("nil");

// The shortest decimal that reads back as the same number, with at least one fractional digit.
QString number(double v)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (std::isfinite(v) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString rect(const std::optional<QRectF>& r)
{
    if (!r)
        return kNil;
    return QStringLiteral("(%1, %2, %3, %4)").arg(number(r->x()), number(r->y()), number(r->width()), number(r->height()));
}

QString flag(bool b)
{
    return Log::flag(b);
}

QString attempt(const QString& label, const std::optional<QRectF>& r)
{
    return QStringLiteral("  ") + label + QStringLiteral(": ") + rect(r);
}

} // namespace

QString AXTextSource::diagnose()
{
    std::optional<RunningApplication> app;
    std::optional<AXElement> attached;
    {
        std::lock_guard guard(lock_);
        app = frontApp_;
        attached = appElement_;
    }
    if (!app)
        return QStringLiteral("No frontmost app.");

    Accessibility& ax = desktop_.accessibility();
    QStringList lines;
    lines << QStringLiteral("App: ") + app->localizedName.value_or(QStringLiteral("?")) + QStringLiteral(" (")
            + app->bundleID.value_or(QStringLiteral("?")) + QStringLiteral(") pid ") + QString::number(app->pid)
            + QStringLiteral("  electron=") + flag(isElectron(*app));
    lines << QStringLiteral("AX trusted: ") + flag(ax.isProcessTrusted()) + QStringLiteral("  moxly ")
            + QSysInfo::prettyProductName();

    const AXElement appElement = attached ? *attached : ax.application(app->pid);
    const std::optional<AXElement> focused = AX::element(appElement, QStringLiteral("AXFocusedUIElement"));
    if (!focused) {
        lines << QStringLiteral("No focused UI element (the app may not expose accessibility yet).");
        return lines.join(QLatin1Char('\n'));
    }
    const AXElement& element = *focused;

    QStringList ancestors;
    AXElement current = element;
    for (int i = 0; i < 8; ++i) {
        ancestors << AX::string(current, QStringLiteral("AXRole")).value_or(QStringLiteral("?"));
        auto parent = AX::element(current, QStringLiteral("AXParent"));
        if (!parent)
            break;
        current = *parent;
    }

    const std::optional<QString> role = AX::string(element, QStringLiteral("AXRole"));
    const std::optional<QString> subrole = AX::string(element, QStringLiteral("AXSubrole"));
    const std::optional<bool> editable = AX::boolean(element, QStringLiteral("AXEditable"));
    const AXResult<bool> settable = element.isSettable(QStringLiteral("AXValue"));
    lines << QStringLiteral("Focused: role=") + role.value_or(QStringLiteral("-")) + QStringLiteral(" subrole=")
            + subrole.value_or(QStringLiteral("-")) + QStringLiteral(" editable=")
            + (editable ? flag(*editable) : QStringLiteral("-")) + QStringLiteral(" valueSettable=")
            + flag(settable.ok() && settable.value);
    lines << QStringLiteral("Ancestors: ") + ancestors.join(QStringLiteral(" \u2190 "));
    lines << QStringLiteral("Attributes: ") + AX::attributeNames(element).join(QStringLiteral(", "));
    lines << QStringLiteral("Parameterized: ") + AX::parameterizedNames(element).join(QStringLiteral(", "));

    const std::optional<AXRange> selection = AX::range(element, QStringLiteral("AXSelectedTextRange"));
    const std::optional<qint64> chars = AX::integer(element, QStringLiteral("AXNumberOfCharacters"));
    lines << QStringLiteral("Selection: ")
            + (selection ? QStringLiteral("%1+%2").arg(selection->location).arg(selection->length) : kNil)
            + QStringLiteral("  chars: ") + (chars ? QString::number(*chars) : kNil) + QStringLiteral("  frame: ")
            + rect(AX::frame(element));

    // The report is for sharing: a password field's text is never read, not even for its style.
    const QString secureRole = QStringLiteral("AXSecureTextField");
    const bool secure = role == secureRole || subrole == secureRole;
    if (selection && selection->location > 0) {
        const qint64 loc = selection->location;
        if (secure) {
            lines << QStringLiteral("StringForRange(tail): (secure field)");
        } else {
            const AXRange tail{std::max<qint64>(0, loc - 20), std::min<qint64>(loc, 20)};
            const std::optional<QString> text = AX::stringForRange(element, tail);
            lines << QStringLiteral("StringForRange(tail): ") + (text ? Log::quoted(*text) : kNil);
        }
        lines << QStringLiteral("Caret attempts (AX coordinates):");
        lines << attempt(QStringLiteral("bounds(loc-1,1)"), AX::bounds(element, {loc - 1, 1}));
        lines << attempt(QStringLiteral("bounds(loc,0)"), AX::bounds(element, {loc, 0}));
        lines << attempt(QStringLiteral("bounds(loc,1)"), AX::bounds(element, {loc, 1}));
        lines << attempt(QStringLiteral("bounds(0,1)"), AX::bounds(element, {0, 1}));

        const AXResult<AXValue> marker = element.attribute(QStringLiteral("AXSelectedTextMarkerRange"));
        lines << QStringLiteral("  AXSelectedTextMarkerRange: ") + flag(marker.ok());
        if (marker.ok())
            lines << attempt(QStringLiteral("boundsForMarkerRange(selection)"),
                             AX::boundsForMarkerRange(element, marker.value));
        if (auto range = AX::param(element, QStringLiteral("AXTextMarkerRangeForUnicharRange"), {loc - 1, 1}))
            lines << attempt(QStringLiteral("boundsForMarkerRange(loc-1,1)"), AX::boundsForMarkerRange(element, *range));
        else
            lines << QStringLiteral("  AXTextMarkerRangeForUnicharRange: unsupported");
    }

    const TextStyle look = secure ? TextStyle() : textStyle(element, selection ? selection->location : 0, chars.value_or(0));
    lines << QStringLiteral("Font: ")
            + (look.font ? look.font->family() + QLatin1Char(' ') + number(*look.size) : kNil)
            + QStringLiteral("  color: ") + flag(look.color.has_value());
    return lines.join(QLatin1Char('\n'));
}

} // namespace moxly

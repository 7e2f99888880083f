#include "UI/Design/Appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

namespace moxly {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");
} // namespace

Appearance& Appearance::shared()
{
    static Appearance* instance = new Appearance(); // lives as long as the process
    return *instance;
}

ColorScheme Appearance::current() { return shared().scheme(); }

Appearance::Appearance()
{
    if (qGuiApp)
        desktopPalette_ = fromPalette(QGuiApplication::palette());
    askPortal();
    update();
}

ColorScheme Appearance::scheme() const
{
    if (override_)
        return *override_;
    if (portal_)
        return *portal_;
    return desktopPalette_;
}

void Appearance::setOverride(std::optional<ColorScheme> scheme)
{
    override_ = scheme;
    update();
}

std::optional<ColorScheme> Appearance::fromPortalValue(const QVariant& value)
{
    QVariant v = value;
    // The portal wraps the value in one or two variants.
    for (int i = 0; i < 3 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint n = v.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (n == 1)
        return ColorScheme::dark;
    if (n == 2)
        return ColorScheme::light;
    return std::nullopt;
}

ColorScheme Appearance::fromPalette(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

QPalette Appearance::paletteFor(ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = Theme::windowBackground(scheme);
    const QColor base = Theme::textBackground(scheme);
    // Text roles use opaque colours: stock widgets do not all blend translucent text well.
    const QColor text = dark ? QColor(232, 230, 236) : QColor(30, 28, 34);
    const QColor muted = dark ? QColor(150, 146, 158) : QColor(120, 116, 126);
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, dark ? base.lighter(115) : window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, dark ? QColor(58, 55, 66) : QColor(250, 249, 248));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, Theme::indigo());
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, Theme::accentInk(scheme));
        p.setColor(group, QPalette::PlaceholderText, muted);
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Light, dark ? QColor(80, 76, 90) : Qt::white);
        p.setColor(group, QPalette::Midlight, dark ? QColor(66, 62, 74) : QColor(228, 226, 224));
        p.setColor(group, QPalette::Mid, dark ? QColor(50, 47, 56) : QColor(200, 198, 196));
        p.setColor(group, QPalette::Dark, dark ? QColor(24, 22, 28) : QColor(160, 158, 156));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Button, window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, Theme::opacity(Theme::indigo(), 0.5));
    return p;
}

void Appearance::askPortal()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    // Asked without waiting: until the answer comes the palette decides.
    auto message = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    message << appearanceGroup << schemeKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError())
            return;
        portal_ = fromPortalValue(QVariant::fromValue(reply.value()));
        update();
    });
}

void Appearance::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != appearanceGroup || key != schemeKey)
        return;
    portal_ = fromPortalValue(QVariant::fromValue(value));
    update();
}

void Appearance::update()
{
    const ColorScheme now = scheme();
    if (installed_ && now == applied_)
        return;
    const bool first = !installed_;
    applied_ = now;
    installed_ = true;
    if (qApp)
        QApplication::setPalette(paletteFor(now));
    if (!first)
        emit changed(now);
}

} // namespace moxly

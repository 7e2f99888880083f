#include "StatusTrayFixtures.h"
#include "DesktopSessionFixtures.h"
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <functional>
#include <utility>
#include <vector>

namespace moxly::test {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

struct MenuEntry {
    int id = 0;
    QString label;
};

// One node of a menu layout, (ia{sv}av), with its children depth first.
void readLayout(const QDBusArgument& argument, std::vector<MenuEntry>& entries)
{
    MenuEntry entry;
    QVariantMap properties;
    argument.beginStructure();
    argument >> entry.id >> properties;
    entry.label = properties.value(QStringLiteral("label")).toString();
    entries.push_back(entry);
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        readLayout(child.variant().value<QDBusArgument>(), entries);
    }
    argument.endArray();
    argument.endStructure();
}

} // namespace

// The watcher: takes the items' registrations and says that a host is there.
class StatusTrayHost::Watcher final : public QDBusVirtualObject {
public:
    QStringList items;

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierHostRegistered\"/>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        if (member == QLatin1String("RegisterStatusNotifierItem")) {
            // A service name, or an object path of the sender's.
            QString service = message.arguments().value(0).toString();
            if (service.isEmpty() || service.startsWith(u'/'))
                service = message.service();
            items.append(service);
            connection.send(message.createReply());
            QDBusMessage signal = QDBusMessage::createSignal(kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierItemRegistered"));
            signal << service;
            connection.send(signal);
            return true;
        }
        if (member == QLatin1String("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        const QVariantMap properties{{QStringLiteral("RegisteredStatusNotifierItems"), items},
                                     {QStringLiteral("IsStatusNotifierHostRegistered"), true},
                                     {QStringLiteral("ProtocolVersion"), 0}};
        if (member == QLatin1String("Get")) {
            const QString name = message.arguments().value(1).toString();
            if (!properties.contains(name))
                return false;
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
            return true;
        }
        if (member == QLatin1String("GetAll")) {
            connection.send(message.createReply(properties));
            return true;
        }
        return false;
    }
};

StatusTrayHost::StatusTrayHost() : watcher_(std::make_unique<Watcher>()), bus_(QDBusConnection::sessionBus())
{
    ok_ = bus_.isConnected() && bus_.registerVirtualObject(kWatcherPath, watcher_.get())
        && bus_.registerService(kWatcherService);
}

StatusTrayHost::~StatusTrayHost()
{
    bus_.unregisterService(kWatcherService);
    bus_.unregisterObject(kWatcherPath);
}

QString StatusTrayHost::waitForItem(std::chrono::milliseconds timeout)
{
    DesktopSession::waitUntil([&] { return !watcher_->items.isEmpty(); }, timeout);
    return watcher_->items.value(0).section(u'/', 0, 0);
}

namespace {

// The object path of the item's menu, as the item names it.
QString menuPathOf(const QDBusConnection& bus, const QString& item)
{
    QDBusMessage get = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 10000);
    return reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
}

// The entries of the item's menu once it has been told it is about to show.
std::vector<MenuEntry> openMenu(const QDBusConnection& bus, const QString& item)
{
    const QString path = menuPathOf(bus, item);
    if (path.isEmpty())
        return {};
    QDBusMessage aboutToShow = QDBusMessage::createMethodCall(item, path, kMenuInterface, QStringLiteral("AboutToShow"));
    aboutToShow << 0;
    bus.call(aboutToShow, QDBus::Block, 10000);
    QDBusMessage layout = QDBusMessage::createMethodCall(item, path, kMenuInterface, QStringLiteral("GetLayout"));
    layout << 0 << -1 << QStringList{QStringLiteral("label")};
    const QDBusMessage reply = bus.call(layout, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return {};
    std::vector<MenuEntry> entries;
    readLayout(reply.arguments().at(1).value<QDBusArgument>(), entries);
    for (MenuEntry& entry : entries)
        entry.label.remove(u'&');
    return entries;
}

} // namespace

QStringList StatusTrayHost::menuLabels(const QString& item)
{
    QStringList labels;
    for (const MenuEntry& entry : openMenu(bus_, item))
        labels.append(entry.label);
    return labels;
}

bool StatusTrayHost::click(const QString& item, const QString& label)
{
    for (const MenuEntry& entry : openMenu(bus_, item)) {
        if (entry.label != label)
            continue;
        QDBusMessage event = QDBusMessage::createMethodCall(item, menuPathOf(bus_, item), kMenuInterface, QStringLiteral("Event"));
        event << entry.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0)))
              << uint(QDateTime::currentSecsSinceEpoch());
        return bus_.call(event, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

} // namespace moxly::test

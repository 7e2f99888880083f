#pragma once
// A tray host on the desktop session's bus, as a desktop panel is one: it keeps the
// StatusNotifierWatcher that tray items register with, and it opens an item's menu and clicks its
// entries over the menu's D-Bus interface, as the panel does when the user clicks them.
#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

namespace moxly::test {

class StatusTrayHost {
public:
    // Registers the watcher on the session bus (start it before the programs whose items it is to
    // take); ok() tells whether it could.
    StatusTrayHost();
    ~StatusTrayHost();
    bool ok() const { return ok_; }

    // The bus name of the first item that registered, once one has; empty on time-out.
    QString waitForItem(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The labels of the item's menu as it is about to be shown (the item is told first, as a
    // panel does, so that it fills the menu).
    QStringList menuLabels(const QString& item);
    // Opens the item's menu and clicks the entry with the label; false when there is none.
    bool click(const QString& item, const QString& label);

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher_;
    QDBusConnection bus_;
    bool ok_ = false;
};

} // namespace moxly::test

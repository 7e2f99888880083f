#include "UI/Practice/AppKeyBridge.h"
#include "Core/Field/KeyTap.h"
#include "UI/KeyTranslation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace moxly {

namespace {

QPointer<AppKeyBridge>& current()
{
    static QPointer<AppKeyBridge> bridge;
    return bridge;
}

// A key press travels from the window to the focus widget and on up its parents while nobody
// takes it: it counts once, at the widget that holds the keyboard.
bool isKeyboardTarget(QObject* receiver)
{
    if (!receiver->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(receiver);
    QWidget* target = QWidget::keyboardGrabber();
    if (!target)
        target = widget->window()->focusWidget();
    if (!target)
        target = widget->window();
    return widget == target;
}

} // namespace

AppKeyBridge& AppKeyBridge::install(KeyTap& tap)
{
    QPointer<AppKeyBridge>& bridge = current();
    if (bridge && &bridge->tap_ == &tap)
        return *bridge;
    delete bridge.data();
    bridge = new AppKeyBridge(tap, qApp);
    return *bridge;
}

void AppKeyBridge::uninstall() { delete current().data(); }

AppKeyBridge* AppKeyBridge::installed() { return current().data(); }

AppKeyBridge::AppKeyBridge(KeyTap& tap, QObject* parent) : QObject(parent), tap_(tap)
{
    qApp->installEventFilter(this);
}

AppKeyBridge::~AppKeyBridge()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

std::optional<InputEvent> AppKeyBridge::keyDown(const QKeyEvent& event)
{
    const auto key = KeyTranslation::translate(event);
    if (!key)
        return std::nullopt;
    InputEvent e;
    e.type = EventType::KeyDown;
    e.keyCode = key->keyCode;
    e.flags = key->flags;
    e.unicode = event.text();
    return e;
}

bool AppKeyBridge::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (tap_.isRunning() || !isKeyboardTarget(watched))
            return false;
        const auto down = keyDown(static_cast<const QKeyEvent&>(*event));
        if (!down || tap_.handle(EventType::KeyDown, *down))
            return false;
        event->accept();
        return true;
    }
    case QEvent::MouseButtonPress: {
        // Seen first by its window, then by the widgets under it.
        if (tap_.isRunning() || !watched->isWindowType())
            return false;
        const Qt::MouseButton button = static_cast<const QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton) {
            InputEvent e;
            e.type = button == Qt::LeftButton ? EventType::LeftMouseDown : EventType::RightMouseDown;
            tap_.handle(e.type, e);
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace moxly

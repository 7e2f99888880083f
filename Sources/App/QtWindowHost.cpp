#include "App/QtWindowHost.h"

#include "App/WindowPlacement.h"
#include "UI/Design/DesignSystem.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace moxly {

QtWindowHost::QtWindowHost(std::function<void()> quit, std::function<void()> showSettings)
    : quit_(std::move(quit)), showSettings_(std::move(showSettings))
{
    // The windows' fonts, style and palette, before the first window is made.
    DesignSystem::install();
}

QtWindowHost::~QtWindowHost()
{
    for (const QPointer<ShellWindow>& window : std::as_const(windows_))
        delete window.data();
}

void QtWindowHost::activate()
{
    // The desktop decides about focus: the window that is shown or raised asks for it.
}

void QtWindowHost::open(const WindowSpec& spec, Content content, std::function<void()> closing)
{
    auto* window = new ShellWindow(spec, content ? content() : nullptr, quit_, std::move(closing), showSettings_);
    windows_.insert(spec.key, window);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame is known once the window exists on platforms that draw it themselves; a
        // window manager tells it only after the first show, so a usual one is assumed.
        window->winId();
        QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
        if (frame.isNull())
            frame = WindowPlacement::expectedFrame();
        window->fitInto(screen->availableGeometry(), frame);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void QtWindowHost::raise(const QString& key)
{
    ShellWindow* window = this->window(key);
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void QtWindowHost::close(const QString& key)
{
    if (ShellWindow* window = this->window(key))
        window->close();
}

ShellWindow* QtWindowHost::window(const QString& key) const
{
    return windows_.value(key).data();
}

void QtWindowHost::confirm(const QString& question, const QString& acceptTitle, std::function<void()> accept)
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Moxly"), question);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* yes = box->addButton(acceptTitle, QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(yes);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [yes, accept = std::move(accept)](QAbstractButton* button) {
        if (button == yes && accept)
            accept();
    });
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace moxly

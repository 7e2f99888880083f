#include "App/ShellWindow.h"

#include "App/MainMenu.h"

#include <QAction>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace moxly {

ShellWindow::ShellWindow(const WindowSpec& spec, QWidget* content, std::function<void()> quit,
                         std::function<void()> closing)
    : spec_(spec), content_(content ? content : new QWidget), closing_(std::move(closing))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(spec.title);
    setObjectName(spec.key);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);

    const QSize size = contentSize(spec, content_);
    if (spec.resizable)
        resize(size);
    else
        setFixedSize(size);

    for (const MainMenu::Entry& entry : MainMenu::windowCommands()) {
        auto* action = new QAction(entry.title, this);
        action->setShortcut(entry.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        if (entry.action == MainMenu::Action::quit)
            connect(action, &QAction::triggered, this, [quit] {
                if (quit)
                    quit();
            });
        addAction(action);
    }
}

QSize ShellWindow::contentSize(const WindowSpec& spec, const QWidget* content)
{
    if (content && content->minimumSize() == content->maximumSize() && !content->minimumSize().isEmpty())
        return content->minimumSize();
    return spec.size;
}

void ShellWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && closing_) {
        auto closing = std::move(closing_);
        closing_ = nullptr;
        closing();
    }
}

void ShellWindow::mousePressEvent(QMouseEvent* event)
{
    // Presses that no control took reach the window: with the title bar hidden, they move it.
    if (spec_.titlebarHidden && event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace moxly

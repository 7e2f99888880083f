#include "App/ShellWindow.h"

#include "App/MainMenu.h"
#include "App/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QScrollArea>
#include <QStyle>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace moxly {

ShellWindow::ShellWindow(const WindowSpec& spec, QWidget* content, std::function<void()> quit,
                         std::function<void()> closing, std::function<void()> showSettings)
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
        const std::function<void()>& command = entry.action == MainMenu::Action::quit ? quit : showSettings;
        connect(action, &QAction::triggered, this, [command] {
            if (command)
                command();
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

void ShellWindow::fitInto(const QRect& area, const QMargins& frame)
{
    const bool fixed = content_->minimumSize() == content_->maximumSize() && !content_->minimumSize().isEmpty();
    const QSize needed = fixed ? content_->minimumSize() : content_->minimumSizeHint().expandedTo(content_->minimumSize());
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const WindowPlacement placement = WindowPlacement::place(contentSize(spec_, content_), needed, area, frame, scrollBar);
    if (placement.scrolls && !scroll_) {
        scroll_ = new QScrollArea;
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        delete layout()->replaceWidget(content_, scroll_);
        scroll_->setWidget(content_);
    }
    if (spec_.resizable)
        resize(placement.size);
    else
        setFixedSize(placement.size);
    // The placement is the frame's; the window is positioned by its content, which lies inside the
    // frame by its margins (a frame Qt does not know of yet would otherwise go above the area).
    setGeometry(QRect(placement.position + QPoint(frame.left(), frame.top()), placement.size));
    fittedArea_ = area;
    assumedFrame_ = frame;
}

void ShellWindow::keepFrameInside()
{
    if (!fittedArea_ || !isVisible() || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return; // not reported yet
    const QRect area = *fittedArea_;
    fittedArea_.reset(); // once: where the window goes afterwards is the user's business
    if (frame != assumedFrame_ && !area.contains(geometry().marginsAdded(frame)))
        fitInto(area, frame);
    fittedArea_.reset();
}

bool ShellWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Expose:
    case QEvent::WindowActivate:
        keepFrameInside();
        break;
    default:
        break;
    }
    return handled;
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
    // Presses that no control took reach the window: with the title bar hidden, a drag that
    // starts with one moves it. The move starts only once the pointer has travelled: a window
    // manager handed a move after the button is already up would keep the window on the pointer.
    if (spec_.titlebarHidden && event->button() == Qt::LeftButton) {
        pressedAt_ = event->globalPosition().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ShellWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (pressedAt_ && (event->buttons() & Qt::LeftButton)) {
        if ((event->globalPosition().toPoint() - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
            pressedAt_.reset();
            beginSystemMove();
        }
        event->accept();
        return;
    }
    pressedAt_.reset();
    QWidget::mouseMoveEvent(event);
}

void ShellWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressedAt_) {
        pressedAt_.reset();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ShellWindow::beginSystemMove()
{
    if (windowHandle())
        windowHandle()->startSystemMove();
}

} // namespace moxly

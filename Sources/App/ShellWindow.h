#pragma once
// One top-level window of the application: its content, its size rule, the window commands
// (Ctrl+Q) and, with a hidden title bar, moving by a drag on its background. It is deleted when it
// closes, and says so once, as closing begins.
#include "App/WindowSpec.h"

#include <QWidget>
#include <functional>

namespace moxly {

class ShellWindow : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content` (an empty page when null). `quit` runs on Ctrl+Q.
    ShellWindow(const WindowSpec& spec, QWidget* content, std::function<void()> quit,
                std::function<void()> closing);

    const WindowSpec& spec() const { return spec_; }
    QWidget* content() const { return content_; }

    // The size the window's content gets: a content of a fixed size keeps it, otherwise the spec's.
    static QSize contentSize(const WindowSpec& spec, const QWidget* content);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    WindowSpec spec_;
    QWidget* content_ = nullptr;
    std::function<void()> closing_;
};

} // namespace moxly

#pragma once
// A menu item that runs a function when chosen.
#include <QAction>
#include <functional>

namespace moxly {

class ClosureMenuItem : public QAction {
    Q_OBJECT
public:
    ClosureMenuItem(const QString& title, std::function<void()> handler, QObject* parent = nullptr);

    // Runs the handler (what choosing the item does).
    void fire();

private:
    std::function<void()> handler_;
};

} // namespace moxly

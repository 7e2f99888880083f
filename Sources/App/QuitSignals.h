#pragma once
// Termination signals (SIGTERM, SIGINT, SIGHUP) turned into a call on the main thread, through a
// pipe that the signal handler writes one byte into, so that they end the program the same way
// the Quit command does.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace moxly {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; `quit` runs on the main thread once per signal that arrives. Only one
    // object may exist at a time.
    explicit QuitSignals(std::function<void(int signal)> quit, QObject* parent = nullptr);
    // Restores the default handlers.
    ~QuitSignals() override;

private:
    void drain();

    std::function<void(int)> quit_;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace moxly

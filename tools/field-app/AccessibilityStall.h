#pragma once
// Makes the field application as slow to answer the accessibility bus as a busy application is:
// the n-th call that reaches it from now waits on the main thread before it is answered, past the
// asker's time-out. The bus's calls reach Qt's bridge as queued calls to its adaptor objects,
// which live on the main thread.
#include <QObject>

class AccessibilityStall final : public QObject {
public:
    explicit AccessibilityStall(QObject* parent);
    // The `call`-th call from now (1: the next one) waits `ms` milliseconds; 0 disarms.
    void arm(int call, int ms);
    // How many calls have been answered late so far.
    int stalled() const { return stalled_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int countdown_ = 0;
    int ms_ = 0;
    int stalled_ = 0;
};

#include "AccessibilityStall.h"
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <algorithm>

AccessibilityStall::AccessibilityStall(QObject* parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

void AccessibilityStall::arm(int call, int ms)
{
    countdown_ = std::max(call, 0);
    ms_ = ms;
}

bool AccessibilityStall::eventFilter(QObject* watched, QEvent* event)
{
    if (countdown_ > 0 && event->type() == QEvent::MetaCall && watched->inherits("QDBusVirtualObject")
        && --countdown_ == 0) {
        QThread::msleep(ulong(std::max(ms_, 0)));
        ++stalled_;
    }
    return false;
}

#pragma once
// Lets queued work (posted refreshes, deferred layout) run before a test looks at the window.
#include <QCoreApplication>

namespace moxly {

inline void settle()
{
    QCoreApplication::processEvents();
}

} // namespace moxly

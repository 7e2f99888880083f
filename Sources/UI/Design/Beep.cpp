#include "UI/Design/Beep.h"

#include <QApplication>

namespace moxly {

void SystemBeep::beep() { QApplication::beep(); }

SystemBeep& SystemBeep::shared()
{
    static SystemBeep b;
    return b;
}

} // namespace moxly

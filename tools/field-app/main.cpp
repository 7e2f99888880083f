// The field application of the desktop-session tests. Accessibility is always on, so that it
// answers on the accessibility bus without a screen reader running. With "--key-delay MIN-MAX" it
// applies every key MIN to MAX ms late (see KeyDelay).
#include "FieldWindow.h"
#include "KeyDelay.h"
#include <QApplication>

int main(int argc, char** argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("moxly-field-app"));
    QApplication::setDesktopFileName(QStringLiteral("app.moxly.FieldTest"));
    KeyDelay::fromArguments(QApplication::arguments(), &app);
    FieldWindow window;
    window.show();
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

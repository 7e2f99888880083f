#include "Core/SelfTest/SelfTest.h"
#include "Core/Settings/Migration.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // A self-test flag runs that mode instead of the application and ends the process here.
    moxly::SelfTest::runIfRequested(argc, argv);

    // The former product's settings and data come over once, before anything reads a setting.
    moxly::Migration::run();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Moxly"));
    QApplication::setQuitOnLastWindowClosed(false);
    return app.exec();
}

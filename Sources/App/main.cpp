#include "App/AppDelegate.h"
#include "App/CommandLine.h"
#include "App/DesktopEntry.h"
#include "App/MainThreadWatch.h"
#include "App/ProductionShell.h"
#include "App/QuitSignals.h"
#include "App/SingleInstance.h"
#include "App/WindowSystemGuard.h"
#include "Core/SelfTest/SelfTest.h"
#include "Core/Settings/Migration.h"
#include "Platform/TextRecognizerTesseract.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    using namespace moxly;

    // The help, the version and unknown options end the program before anything starts, in every
    // mode and with or without a screen.
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given.append(QString::fromLocal8Bit(argv[i]));
    if (const CommandLine::Parsed asked = CommandLine::parse(given); asked.action != CommandLine::Action::start)
        return CommandLine::finish(asked);

    // A self-test flag runs that mode instead of the application and ends the process here.
    SelfTest::runIfRequested(argc, argv);

    // The application object lives without windows for most of its life. It needs the window
    // system: without one the program ends here, with one line that says so.
    std::optional<QApplication> app;
    {
        const WindowSystemGuard guard;
        app.emplace(argc, argv);
    }
    QApplication::setApplicationName(QStringLiteral("Moxly"));
    QApplication::setQuitOnLastWindowClosed(false);
    // For the benchmarks: how long the main thread leaves its loop unattended.
    const auto watch = MainThreadWatch::fromEnvironment();

    // Termination signals wait in a pipe until the event loop runs, then end the program the way
    // the Quit command does.
    moxly::AppDelegate* running = nullptr;
    QuitSignals quitSignals([&running](int) {
        if (running)
            running->terminate();
        else
            QCoreApplication::quit();
    });

    // One instance per user: a later start hands its arguments over and ends.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    SingleInstance instance;
    QString error;
    switch (instance.claim(arguments, &error)) {
    case SingleInstance::Outcome::handedOver:
        return 0;
    case SingleInstance::Outcome::failed:
        std::fprintf(stderr, "moxly: %s\n", qPrintable(error));
        return 1;
    case SingleInstance::Outcome::instance:
        break;
    }

    // The former product's settings and data come over once, before anything reads a setting.
    Migration::run();
    // The desktop learns where the program is and that it opens "moxly" addresses.
    DesktopEntry::install(QCoreApplication::applicationFilePath());

    {
        ProductionShell shell([] { QCoreApplication::quit(); });
        AppDelegate delegate(shell.services());
        shell.attach(delegate);
        shell.windows().setActivationPolicy(ActivationPolicy::accessory);

        // Every way out leaves the event loop through the delegate: the Quit command, the
        // relaunch, an update's installation and the termination signals.
        running = &delegate;
        instance.onMessage = [&delegate](const QStringList& handed) { delegate.handOver(handed); };

        QStringList urls;
        for (const QString& argument : arguments) {
            if (AppDelegate::isAddress(argument))
                urls.append(argument);
        }
        // Start-up runs once the event loop does; the addresses of this start act after it.
        QTimer::singleShot(0, &delegate, [&delegate, urls] {
            delegate.applicationDidFinishLaunching();
            if (!urls.isEmpty())
                delegate.open(urls);
        });

        QApplication::exec();
        instance.onMessage = nullptr;
        running = nullptr;
        // Nothing the services hold back is lost: saved now, before anything is torn down.
        ProductionShell::saveBeforeExit();
        // The desktop's recognizer lives to the end: its engine goes while Tesseract's cache is
        // still there.
        TextRecognizerTesseract::endAll();
    }
    return 0;
}

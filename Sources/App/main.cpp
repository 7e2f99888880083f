#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Moxly"));
    QApplication::setQuitOnLastWindowClosed(false);
    return app.exec();
}

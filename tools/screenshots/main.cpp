// moxly-screenshots DIR [NAME…]: draws every gallery entry (or the named ones) offscreen, light and
// dark, into DIR/<Area>-<View>-light.png and -dark.png, and prints each file written.
#include "App/Gallery/StatusMenuSheet.h"
#include "UI/Design/DesignSystem.h"
#include "UI/Design/Motion.h"
#include "UI/Gallery/Gallery.h"
#include "UI/Gallery/GalleryServices.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    // Pictures show every view at rest: what a view animates while it is being made (a row
    // opening, a chevron turning) lands at once.
    moxly::Motion::setInstant(true);
    moxly::DesignSystem::install();
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        err << "usage: moxly-screenshots DIR [NAME…]\n";
        return 2;
    }
    QDir dir(args[0]);
    if (!dir.mkpath(QStringLiteral("."))) {
        err << "cannot create " << args[0] << "\n";
        return 1;
    }
    const QStringList only = args.mid(1);
    int written = 0, failed = 0;
    // The windows' views and the shell's status menu.
    moxly::Gallery gallery = moxly::Gallery::shared();
    moxly::registerStatusMenuGallery(gallery);
    for (const auto& entry : gallery.entries()) {
        if (!only.isEmpty() && !only.contains(entry.name))
            continue;
        for (auto scheme : {moxly::ColorScheme::light, moxly::ColorScheme::dark}) {
            moxly::GalleryServices fake;
            const QImage image = moxly::Gallery::snapshot(entry.make(fake.services), entry.size, scheme);
            QString file = entry.name;
            file.replace(QLatin1Char('/'), QLatin1Char('-'));
            file += scheme == moxly::ColorScheme::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
            const QString path = dir.filePath(file);
            if (image.isNull() || !image.save(path)) {
                err << "failed: " << path << "\n";
                ++failed;
                continue;
            }
            out << path << "\n";
            ++written;
        }
    }
    out.flush();
    if (written == 0 && failed == 0) {
        err << "no gallery entry matched\n";
        return 1;
    }
    return failed ? 1 : 0;
}

// Prints what a 900 × 660 window background with six cards costs to paint: cold (background
// picture and shadows drawn afresh) and cached (the kept pictures copied), light and dark.
// Usage: bench_ui [repeats] (default 50). Runs offscreen.
#include "UI/Components/Aurora.h"
#include "UI/Components/Card.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/Toggle.h"
#include "UI/Design/Appearance.h"
#include "UI/Design/Motion.h"
#include "UI/Design/Shadow.h"
#include "UI/Design/Typography.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace moxly;

namespace {
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    Typography::install();
    Motion::setInstant(true);

    Aurora window;
    auto* grid = new QGridLayout(&window);
    grid->setContentsMargins(28, 28, 28, 28);
    grid->setSpacing(18);
    for (int i = 0; i < 6; ++i) {
        auto* card = new Card(0);
        auto* toggle = new Toggle;
        toggle->setChecked(i % 2 == 0);
        card->addWidget(new SettingRow(QStringLiteral("sparkles"), Theme::violet(), QStringLiteral("Setting %1").arg(i + 1),
                                       QStringLiteral("What it does, in a line or two."), toggle));
        grid->addWidget(card, i / 2, i % 2);
    }
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(900, 660);
    window.show();
    QApplication::processEvents();

    QImage target(900, 660, QImage::Format_ARGB32_Premultiplied);
    std::printf("900 x 660 Aurora with six cards, %d paints each (median ms)\n", repeats);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setOverride(scheme);
        std::vector<double> cold, cached, backgroundOnly;
        QElapsedTimer t;
        for (int i = 0; i < repeats; ++i) {
            window.dropCache();
            Shadow::clearCache();
            t.start();
            window.render(&target);
            cold.push_back(t.nsecsElapsed() / 1e6);
        }
        for (int i = 0; i < repeats; ++i) {
            t.start();
            window.render(&target);
            cached.push_back(t.nsecsElapsed() / 1e6);
        }
        for (int i = 0; i < repeats; ++i) {
            QPainter p(&target);
            t.start();
            Aurora::paint(p, QSizeF(900, 660), scheme);
            backgroundOnly.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("%-5s  cold %7.2f   cached %7.2f   background alone %7.2f\n",
                    scheme == ColorScheme::dark ? "dark" : "light", median(cold), median(cached), median(backgroundOnly));
    }
    return 0;
}

// Prints how long the completion index of a dictionary takes to build, and what single look-ups
// cost. Usage: bench_spell [language] (default en_US).
#include "Platform/HunspellSpellChecker.h"
#include "Platform/HunspellWordIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace moxly;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString lang = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("en_US");
    QString aff, dic;
    for (const QString& folder : HunspellSpellChecker::defaultFolders()) {
        if (QFileInfo::exists(folder + "/" + lang + ".dic") && QFileInfo::exists(folder + "/" + lang + ".aff")) {
            aff = folder + "/" + lang + ".aff";
            dic = folder + "/" + lang + ".dic";
            break;
        }
    }
    if (aff.isEmpty()) {
        std::fprintf(stderr, "no dictionary for %s\n", qPrintable(lang));
        return 2;
    }

    std::vector<double> builds;
    std::shared_ptr<const HunspellWordIndex> index;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        index = HunspellWordIndex::build(aff, dic);
        builds.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(builds.begin(), builds.end());
    std::printf("dictionary %s: %d words in the index\n", qPrintable(lang), index ? index->size() : 0);
    std::printf("index build: median %.1f ms, min %.1f ms (5 runs)\n", builds[2], builds[0]);

    HunspellSpellChecker spell({QFileInfo(dic).absolutePath()}, lang);
    spell.waitForIndex(lang, 60000);
    const char* partials[] = {"a", "re", "recei", "Hel", "con", "internationa", "qxz"};
    for (const char* p : partials) {
        const QString partial = QString::fromLatin1(p);
        const int rounds = 2000;
        QStringList out;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds; ++i)
            out = spell.completions(partial, lang);
        const double us = t.nsecsElapsed() / 1e3 / rounds;
        std::printf("completions(\"%s\"): %.1f us per call, %lld results (limit 100)\n", p, us,
                    static_cast<long long>(out.size()));
    }
    {
        const int rounds = 2000;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds; ++i)
            spell.check(QStringLiteral("receive"), lang);
        std::printf("check(\"receive\"): %.1f us per call\n", t.nsecsElapsed() / 1e3 / rounds);
    }
    {
        const int rounds = 20;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds; ++i)
            spell.guesses(QStringLiteral("recieve"), lang);
        std::printf("guesses(\"recieve\"): %.2f ms per call\n", t.nsecsElapsed() / 1e6 / rounds);
    }
    return 0;
}

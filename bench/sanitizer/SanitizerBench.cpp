// Prints what one clean-up of a model answer and one typo check cost with the system's dictionary
// and the language detector, for a short field and for a field at the 2000-unit context limit.
// Usage: bench_sanitizer
#include "Core/Completion/Sanitizer.h"
#include "Platform/HunspellSpellChecker.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace moxly;

namespace {

// Median and worst microseconds per call over `rounds` calls (after one warm-up call).
void measure(const char* label, int rounds, const std::function<void()>& call)
{
    call();
    std::vector<double> us;
    us.reserve(rounds);
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        call();
        us.push_back(t.nsecsElapsed() / 1e3);
    }
    std::sort(us.begin(), us.end());
    std::printf("%-44s median %8.1f us, max %8.1f us (%d calls)\n", label, us[us.size() / 2], us.back(), rounds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    HunspellSpellChecker& spell = static_cast<HunspellSpellChecker&>(SpellChecker::shared());
    spell.waitForIndex(spell.language(), 60000);
    std::printf("dictionary %s, user languages %s\n", qPrintable(spell.language()),
                qPrintable(Sanitizer::userLanguages().join(u',')));

    const QString shortBefore = QStringLiteral("Hey Velka, thanks for getting back to me so qui");
    QString longBefore;
    while (longBefore.size() < 1950)
        longBefore += QStringLiteral("We went to the market on Sunday and bought bread, cheese and apples. ");
    longBefore += QStringLiteral("Then we went to the");

    const int rounds = 2000;
    measure("clean: rewritten partial word", rounds, [&] {
        Sanitizer::clean(QStringLiteral("⟦quickly⟧"), shortBefore, QString(), CompletionLength::short_);
    });
    measure("clean: echo at the 2000-unit limit", rounds, [&] {
        Sanitizer::clean(QStringLiteral("Then we went to the park and sat in the sun for a while."), longBefore,
                         QStringLiteral("park"), CompletionLength::medium);
    });
    measure("clean: rejected chatter", rounds, [&] {
        Sanitizer::clean(QStringLiteral("Sure! Here is the continuation"), longBefore, QString(), CompletionLength::long_);
    });
    measure("suspectsTypo: misspelt word", rounds, [&] { Sanitizer::suspectsTypo(shortBefore + QStringLiteral("ckyl")); });
    measure("detectLanguage: 400 characters", rounds, [&] { Sanitizer::detectLanguage(longBefore); });
    return 0;
}

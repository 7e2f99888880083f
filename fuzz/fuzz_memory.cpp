// memory.json: what is read is written back and reads the same after a restart.
#include "FuzzSupport.h"

#include "Core/Settings/Memory.h"
#include "Platform/Sim/FakeSpellChecker.h"
#include "Support/Scheduler.h"

#include <QTimeZone>

using namespace moxly;

namespace {

QStringList describe(const Memory::Snapshot& s)
{
    QStringList lines;
    for (const Memory::LearnedTerm& t : s.terms)
        lines << QStringLiteral("term %1|%2|%3|%4").arg(t.key, t.display).arg(t.count).arg(t.isName);
    for (const Memory::LearnedPhrase& p : s.phrases)
        lines << QStringLiteral("phrase %1|%2|%3|%4").arg(p.index).arg(p.app, p.before, p.accepted);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::scratchFile(QStringLiteral("memory.json"));
    fuzz::writeFile(path, fuzz::bytes(data, size));
    VirtualScheduler clock;
    clock.setCurrentDateTime(QDateTime(QDate(2025, 6, 2), QTime(15, 0), QTimeZone::utc()));
    FakeSpellChecker spell({QStringLiteral("hello")});
    QStringList first;
    {
        Memory memory(clock, spell, [] { return true; }, path);
        const Memory::Snapshot s = memory.snapshot();
        FUZZ_CHECK(s.terms.size() <= Memory::maxTerms && s.phrases.size() <= Memory::maxExamples, "bounded");
        (void)memory.hints(QStringLiteral("Mail"), QStringLiteral("Dear Anna, about the"));
        (void)memory.stableTerms(20);
        first = describe(s);
        memory.flush();
    }
    Memory again(clock, spell, [] { return true; }, path);
    FUZZ_CHECK(describe(again.snapshot()) == first, first.join(u'\n').toStdString());
    return 0;
}

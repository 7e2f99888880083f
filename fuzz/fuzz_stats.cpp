// stats.json: every day kept is filed under its own day, and the sums over them never overflow.
#include "FuzzSupport.h"

#include "Core/Settings/Stats.h"

#include <QTimeZone>

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::scratchFile(QStringLiteral("stats.json"));
    fuzz::writeFile(path, fuzz::bytes(data, size));
    VirtualScheduler clock;
    clock.setCurrentDateTime(QDateTime(QDate(2025, 6, 2), QTime(15, 0), QTimeZone::utc()));
    Stats stats(clock, path, QTimeZone::utc());
    for (auto it = stats.days().cbegin(); it != stats.days().cend(); ++it)
        FUZZ_CHECK(it.key() == it.value().day, it.key().toStdString());
    (void)stats.allTime();
    FUZZ_CHECK(stats.last(7).size() == 7, "last seven days");
    stats.recordAccept(QStringLiteral("two words"));
    FUZZ_CHECK(stats.today().accepts >= 1, "today counts");
    return 0;
}

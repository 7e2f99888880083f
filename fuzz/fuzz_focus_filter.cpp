// The focus filter fed any order of window and focus events, at any times, with its flickers
// ended whenever their time is up or later. Each verdict agrees with what the filter then holds
// as focused, and once every flicker is over the focus is where it was last gained: no change is
// lost, whatever came in between.
#include "FuzzSupport.h"

#include "Platform/Linux/FocusChangeFilter.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace moxly;
using Verdict = FocusChangeFilter::Verdict;

namespace {

const QString kApplications[] = {QStringLiteral(":1.5"), QStringLiteral(":1.9")};
// Three elements and two windows in each application.
QString element(int i) { return kApplications[i / 3] + QStringLiteral("|/element") + QString::number(i % 3); }
QString window(int i) { return kApplications[i / 2] + QStringLiteral("|/window") + QString::number(i % 2); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    FocusChangeFilter filter;
    int64_t now = 0;
    std::optional<QString> last;
    auto expire = [&](int64_t at) {
        const QString before = filter.focused();
        const auto announced = filter.expire(at);
        if (announced)
            FUZZ_CHECK(filter.focused() == *announced, announced->toStdString());
        else
            FUZZ_CHECK(filter.focused() == before, before.toStdString());
    };
    while (input.remaining_bytes() > 0) {
        now += input.ConsumeIntegralInRange<int64_t>(0, 1600);
        // The caller's timer: at the deadline, or later when the loop was busy.
        if (const auto due = filter.deadline(); due && *due <= now && input.ConsumeBool())
            expire(now);
        const int which = input.ConsumeIntegralInRange(0, 5);
        switch (input.ConsumeIntegralInRange(0, 4)) {
        case 0: {
            const QString gained = element(which);
            const QString before = filter.focused();
            const Verdict verdict = filter.focusGained(gained, kApplications[which / 3], now);
            if (verdict == Verdict::hold)
                FUZZ_CHECK(filter.focused() == before && before != gained, gained.toStdString());
            else
                FUZZ_CHECK(filter.focused() == gained, gained.toStdString());
            if (verdict == Verdict::ignore)
                FUZZ_CHECK(before == gained, gained.toStdString());
            last = gained;
            break;
        }
        case 1:
            filter.focusLost(element(which), now);
            break;
        case 2:
            filter.windowDeactivated(window(which % 4), now);
            break;
        case 3:
            filter.windowActivated(window(which % 4), now);
            break;
        default:
            if (const auto due = filter.deadline()) {
                // Asked early, nothing is due.
                const QString before = filter.focused();
                FUZZ_CHECK(!filter.expire(*due - 1) && filter.focused() == before, before.toStdString());
            }
            break;
        }
    }
    if (const auto due = filter.deadline())
        expire(std::max(now, *due));
    FUZZ_CHECK(!filter.deadline(), "a flicker outlived its time");
    if (last)
        FUZZ_CHECK(filter.focused() == *last, filter.focused().toStdString() + " instead of " + last->toStdString());
    return 0;
}

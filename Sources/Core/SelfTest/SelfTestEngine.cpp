// The engine mode: loading, healing, sample completions, cache consistency, latency, accuracy and
// memory of one model folder. It needs the local model object, which this build does not have
// yet, so it says so and ends as a mode that cannot run.
#include "Core/SelfTest/SelfTest.h"

namespace moxly {

int SelfTest::engine(const QString& dir, const std::optional<QString>& evalPath, const std::optional<QString>& outPath,
                     int64_t cases)
{
    passed = 0;
    failed = 0;
    print(QStringLiteral("cannot run: this build has no local model engine yet"));
    return 2;
}

} // namespace moxly

// The engine mode: loading, healing, sample completions, cache consistency, latency, accuracy and
// memory of one model folder (EngineSelfTest).
#include "Core/SelfTest/EngineSelfTest.h"
#include "Core/SelfTest/SelfTest.h"

namespace moxly {

int SelfTest::engine(const QString& dir, const std::optional<QString>& evalPath, const std::optional<QString>& outPath,
                     int64_t cases)
{
    return EngineSelfTest::run(dir, evalPath, outPath, cases);
}

} // namespace moxly

// The engine self-test's evaluation file: samples are read whole or not at all.
#include "FuzzSupport.h"

#include "Core/SelfTest/EngineSelfTest.h"

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto samples = EngineSelfTest::decodeSamples(fuzz::bytes(data, size));
    if (!samples)
        return 0;
    FUZZ_CHECK(samples->size() <= size, "one sample takes bytes");
    for (const EngineSelfTest::Sample& s : *samples)
        (void)EngineSelfTest::header(s);
    const auto picked = EngineSelfTest::accuracyPositions(samples->size(), 50);
    for (size_t p : picked)
        FUZZ_CHECK(p < samples->size(), std::to_string(p));
    return 0;
}

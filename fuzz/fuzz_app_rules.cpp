// The stored application rules: what is read reads back the same once written.
#include "FuzzSupport.h"

#include "Core/Settings/AppRule.h"

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<AppRules> rules = decodeAppRules(fuzz::bytes(data, size));
    if (!rules)
        return 0;
    FUZZ_CHECK(decodeAppRules(encodeAppRules(*rules)) == rules, "round trip");
    return 0;
}

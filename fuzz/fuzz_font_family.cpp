// A font family name as an application reports it over the accessibility bus, resolved as
// fontconfig draws it: every answer names a family, and whatever its length it costs fontconfig at
// most two substitutions for each name read and one match, and nothing when asked again.
#include "FuzzSupport.h"

#include "Platform/Linux/FontconfigFamily.h"

using namespace moxly;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Reads the system's configuration once.
    FontconfigFamily::resolve(QString());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = QString::fromUtf8(fuzz::bytes(data, size));
    const uint64_t before = FontconfigFamily::queries();
    const QString family = FontconfigFamily::resolve(name);
    const uint64_t cost = FontconfigFamily::queries() - before;
    FUZZ_CHECK(!family.isEmpty(), name.toStdString());
    FUZZ_CHECK(cost <= uint64_t(2 * FontconfigFamily::maxNames + 2), std::to_string(cost) + " for " + name.toStdString());
    const uint64_t again = FontconfigFamily::queries();
    FUZZ_CHECK(FontconfigFamily::resolve(name) == family && FontconfigFamily::queries() == again, name.toStdString());
    return 0;
}

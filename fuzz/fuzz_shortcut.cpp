// A stored shortcut: what is read reads back the same once written and has a display string.
#include "FuzzSupport.h"

#include "Core/Settings/Shortcut.h"

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Shortcut> shortcut = Shortcut::fromJson(fuzz::bytes(data, size));
    if (!shortcut)
        return 0;
    FUZZ_CHECK(Shortcut::fromJson(shortcut->toJson()) == shortcut, shortcut->toJson().toStdString());
    FUZZ_CHECK(!shortcut->displayString().isEmpty(), "display string");
    return 0;
}

// A preferences domain file: what is read can be stored and reads back the same once written.
#include "FuzzSupport.h"

#include "Platform/UserDefaults.h"

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QVariantMap> values = JsonFileUserDefaults::decode(fuzz::bytes(data, size), nullptr);
    if (!values)
        return 0;
    FUZZ_CHECK(UserDefaults::isStorable(*values), "storable");
    const QByteArray written = JsonFileUserDefaults::encode(*values);
    FUZZ_CHECK(JsonFileUserDefaults::decode(written, nullptr) == values, written.toStdString());
    return 0;
}

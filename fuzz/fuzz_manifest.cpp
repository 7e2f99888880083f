// An installed model's manifest.json: what is read stays inside the model folder, has a total
// size, and reads back the same once written.
#include "FuzzSupport.h"

#include "Core/Local/ModelManifest.h"

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<ModelManifest> m = ModelManifest::fromLocalJson(fuzz::bytes(data, size));
    if (!m)
        return 0;
    for (const ModelManifest::File& f : m->files)
        FUZZ_CHECK(ModelManifest::isSafePath(f.path) && f.size >= 0, f.path.toStdString());
    FUZZ_CHECK(ModelManifest::totalSize(m->files).has_value(), "total size");
    FUZZ_CHECK(ModelManifest::fromLocalJson(m->toJson()) == m, "round trip");
    return 0;
}

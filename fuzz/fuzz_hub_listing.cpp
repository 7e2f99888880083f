// The hub's file listing: the manifest made from it is one that reads back after a restart.
#include "FuzzSupport.h"

#include "Core/Local/HubListing.h"
#include "Core/Local/ModelCatalog.h"

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const HubListing::Result result = HubListing::manifestFromListing(ModelCatalog::lite(), fuzz::bytes(data, size));
    const ModelManifest* m = std::get_if<ModelManifest>(&result);
    if (!m)
        return 0;
    FUZZ_CHECK(!m->files.empty(), "files");
    for (size_t i = 1; i < m->files.size(); ++i)
        FUZZ_CHECK(m->files[i - 1].size <= m->files[i].size, "smallest first");
    FUZZ_CHECK(ModelManifest::fromLocalJson(m->toJson()) == *m, "the installed manifest reads back");
    return 0;
}

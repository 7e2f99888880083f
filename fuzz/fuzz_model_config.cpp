// config.json and generation_config.json: what is accepted has usable dimensions and a supported
// quantisation.
#include "FuzzSupport.h"

#include "Runtime/ModelConfig.h"
#include "Runtime/ModelLoadError.h"

using namespace moxly;

namespace {

void checkQuant(const std::optional<rt::QuantSpec>& q)
{
    if (!q)
        return;
    FUZZ_CHECK(q->bits == 4 || q->bits == 8, std::to_string(q->bits));
    FUZZ_CHECK(q->groupSize == 32 || q->groupSize == 64 || q->groupSize == 128, std::to_string(q->groupSize));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<QByteArray> parts = fuzz::splitParts(fuzz::bytes(data, size), 2);
    rt::ModelConfig c;
    try {
        c = rt::ModelConfig::parse(parts[0].toStdString(), parts[1].toStdString());
    } catch (const rt::ModelLoadError&) {
        return 0;
    }
    FUZZ_CHECK(c.hiddenSize > 0 && c.layers > 0 && c.heads > 0 && c.kvHeads > 0 && c.vocabSize > 0, "dimensions");
    FUZZ_CHECK(c.headDim > 0 && c.headDim % 2 == 0 && c.heads % c.kvHeads == 0, "heads");
    checkQuant(c.quantization);
    for (const auto& [module, q] : c.quantOverrides)
        checkQuant(q);
    return 0;
}

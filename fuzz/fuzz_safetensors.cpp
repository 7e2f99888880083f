// A safetensors file: the header's tensors must lie inside the file and match their shapes.
#include "FuzzSupport.h"

#include "Runtime/ModelLoadError.h"
#include "Runtime/SafeTensors.h"

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::scratchFile(QStringLiteral("model.safetensors"));
    fuzz::writeFile(path, fuzz::bytes(data, size));
    std::shared_ptr<rt::SafeTensorsFile> file;
    try {
        file = rt::SafeTensorsFile::open(path.toStdString());
    } catch (const rt::ModelLoadError&) {
        return 0;
    }
    for (const auto& [name, t] : file->tensors()) {
        FUZZ_CHECK(t.bytes <= file->size(), name);
        FUZZ_CHECK(t.elements() >= 0, name);
        if (const size_t width = rt::dataTypeSize(t.type)) {
            FUZZ_CHECK(t.bytes == size_t(t.elements()) * width, name);
            if (t.isFloat() && t.elements() <= 4096)
                FUZZ_CHECK(t.toFloats().size() == size_t(t.elements()), name);
        }
        (void)t.shapeText();
    }
    return 0;
}

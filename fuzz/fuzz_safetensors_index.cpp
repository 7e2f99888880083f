// model.safetensors.index.json next to one good shard: every tensor the store lists is found, and
// no file outside the folder is ever opened.
#include "FuzzSupport.h"

#include "Runtime/ModelLoadError.h"
#include "Runtime/SafeTensors.h"

using namespace moxly;

namespace {

// A shard holding one F32 tensor "x" of shape [1].
QByteArray shard()
{
    const QByteArray header = R"({"x":{"dtype":"F32","shape":[1],"data_offsets":[0,4]}})";
    QByteArray file(8, '\0');
    qsizetype n = header.size();
    for (int i = 0; i < 8; ++i, n >>= 8)
        file[i] = char(n & 0xff);
    return file + header + QByteArray(4, '\0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = [] {
        const QString f = fuzz::scratchFile(QStringLiteral("model"));
        QDir().mkpath(f);
        fuzz::writeFile(f + QStringLiteral("/model-00001-of-00001.safetensors"), shard());
        return f;
    }();
    fuzz::writeFile(folder + QStringLiteral("/model.safetensors.index.json"), fuzz::bytes(data, size));
    try {
        const rt::TensorStore store = rt::TensorStore::openFolder(folder.toStdString());
        for (const auto& [name, view] : store.all()) {
            FUZZ_CHECK(store.find(name) == view, name);
            FUZZ_CHECK(view->name == name, name);
        }
    } catch (const rt::ModelLoadError&) {
    }
    return 0;
}

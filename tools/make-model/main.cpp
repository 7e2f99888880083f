// moxly-make-model: writes a model folder with random weights in the hub layout.
#include "ModelWriter.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

using namespace moxly::modelwriter;

static int usage()
{
    std::fprintf(stderr,
                 "usage: moxly-make-model <folder> [--preset NAME] [--seed N] [--tokenizer FOLDER]\n"
                 "                        [--shards N] [--untied] [--bits 4|8] [--group 32|64|128]\n"
                 "                        [--dtype f16|bf16|f32] [--layers N]\n"
                 "presets:");
    for (const auto& name : ModelShape::presetNames()) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-') return usage();
    const std::string folder = argv[1];
    try {
        ModelShape shape = ModelShape::preset("tiny-qwen2");
        WriteOptions options;
        std::string preset = "tiny-qwen2";
        // The preset comes first so that the other options change it.
        for (int i = 2; i + 1 < argc; ++i)
            if (std::strcmp(argv[i], "--preset") == 0) shape = ModelShape::preset(preset = argv[i + 1]);
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--preset") value();
            else if (arg == "--seed") shape.seed = std::stoull(value());
            else if (arg == "--tokenizer") options.tokenizerFolder = value();
            else if (arg == "--shards") shape.shards = std::stoi(value());
            else if (arg == "--untied") shape.tied = false;
            else if (arg == "--bits") shape.bits = std::stoi(value());
            else if (arg == "--group") shape.groupSize = std::stoi(value());
            else if (arg == "--layers") shape.layers = std::stoll(value());
            else if (arg == "--dtype") {
                const std::string t = value();
                if (t == "f16") shape.floatType = moxly::rt::ScalarType::F16;
                else if (t == "bf16") shape.floatType = moxly::rt::ScalarType::BF16;
                else if (t == "f32") shape.floatType = moxly::rt::ScalarType::F32;
                else throw std::invalid_argument("unknown dtype " + t);
            } else {
                return usage();
            }
        }
        int lastPercent = -1;
        options.progress = [&](double fraction) {
            const int percent = int(fraction * 100);
            if (percent != lastPercent) {
                lastPercent = percent;
                std::fprintf(stderr, "\rwriting %s: %3d%%", preset.c_str(), percent);
            }
        };
        writeModel(folder, shape, options);
        std::fprintf(stderr, "\nwrote %s\n", folder.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\nmoxly-make-model: %s\n", e.what());
        return 1;
    }
}

// Loading model folders: configurations of both families and every kind of malformed input,
// which must end in a ModelLoadError with a readable message, never a crash or a stray read.
#include "RuntimeFixtures.h"
#include "TestSupport/TempDir.h"

#include "Runtime/SafeTensors.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace moxly;
using modelwriter::ModelShape;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

json readJson(const fs::path& path)
{
    std::ifstream in(path);
    return json::parse(in);
}

void writeJson(const fs::path& path, const json& j)
{
    std::ofstream(path) << j.dump();
}

void editConfig(const std::string& folder, const std::function<void(json&)>& edit)
{
    json config = readJson(fs::path(folder) / "config.json");
    edit(config);
    writeJson(fs::path(folder) / "config.json", config);
}

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void setHeaderLength(const fs::path& path, uint64_t length)
{
    std::string bytes = bytesOf(path);
    for (int i = 0; i < 8; ++i) bytes[size_t(i)] = char(length >> (8 * i));
    writeBytes(path, bytes);
}

struct BrokenFolder {
    const char* name;
    std::function<void(const std::string& folder)> breakIt;
    const char* message; // part of the error the user sees
};

std::vector<BrokenFolder> brokenFolders()
{
    auto weights = [](const std::string& f) { return fs::path(f) / "model.safetensors"; };
    return {
        {"MissingConfig", [](auto& f) { fs::remove(fs::path(f) / "config.json"); }, "config.json is missing"},
        {"ConfigNotJson", [](auto& f) { writeBytes(fs::path(f) / "config.json", "{\"model_type\": "); }, "config.json is not a valid JSON"},
        {"GenerationConfigNotJson", [](auto& f) { writeBytes(fs::path(f) / "generation_config.json", "[eos"); }, "generation_config.json is not a valid JSON"},
        {"UnknownModelType", [](auto& f) { editConfig(f, [](json& c) { c["model_type"] = "llama"; }); }, "model type \"llama\" is not supported"},
        {"MissingTokenizer", [](auto& f) { fs::remove(fs::path(f) / "tokenizer.json"); }, "tokenizer.json is missing"},
        {"NoWeights", [=](auto& f) { fs::remove(weights(f)); }, "no weights"},
        {"TruncatedWeights", [=](auto& f) { auto b = bytesOf(weights(f)); writeBytes(weights(f), b.substr(0, b.size() / 2)); }, "is truncated"},
        {"ShorterThanAHeader", [=](auto& f) { writeBytes(weights(f), "abc"); }, "too short"},
        {"HeaderPastTheEnd", [=](auto& f) { setHeaderLength(weights(f), fs::file_size(weights(f))); }, "header runs past the end"},
        {"HeaderLengthAbsurd", [=](auto& f) { setHeaderLength(weights(f), ~0ull); }, "not plausible"},
        {"HeaderNotJson", [=](auto& f) { auto b = bytesOf(weights(f)); b[8] = '['; b[9] = '}'; writeBytes(weights(f), b); }, "not a JSON object"},
        {"TensorSizeDisagreesWithShape",
         [=](auto& f) {
             modelwriter::writeSafetensors(weights(f).string(), {{"model.norm.weight", "F16", {64}, std::vector<uint8_t>(100)}});
         },
         "does not match its shape"},
        {"WrongShape", [](auto& f) { editConfig(f, [](json& c) { c["hidden_size"] = 128; }); }, "has the shape [320, 8] but [320, 16] was expected"},
        {"WrongBits", [](auto& f) { editConfig(f, [](json& c) { c["quantization"]["bits"] = 8; }); }, "was expected for 8-bit weights"},
        {"UnsupportedGroup", [](auto& f) { editConfig(f, [](json& c) { c["quantization"]["group_size"] = 16; }); }, "groups of 16"},
        // Numbers past an int are refused as written, not truncated to a supported value.
        {"BitsPastAnInt", [](auto& f) { editConfig(f, [](json& c) { c["quantization"]["bits"] = 4294967300ULL; }); }, "quantised to 4294967300 bits"},
        {"GroupPastAnInt", [](auto& f) { editConfig(f, [](json& c) { c["quantization"]["group_size"] = -4294967232LL; }); }, "groups of -4294967232"},
        {"UnsupportedMode", [](auto& f) { editConfig(f, [](json& c) { c["quantization"]["mode"] = "mxfp4"; }); }, "quantisation mode \"mxfp4\""},
        {"OtherQuantisationFormat",
         [](auto& f) { editConfig(f, [](json& c) { c.erase("quantization"); c["quantization_config"] = {{"quant_method", "awq"}}; }); },
         "\"awq\""},
        {"MissingLayer", [](auto& f) { editConfig(f, [](json& c) { c["num_hidden_layers"] = 3; }); }, "no tensor model.layers.2."},
        {"SlidingWindow", [](auto& f) { editConfig(f, [](json& c) { c["use_sliding_window"] = true; }); }, "sliding-window"},
        {"HeadsNotAMultiple", [](auto& f) { editConfig(f, [](json& c) { c["num_key_value_heads"] = 3; }); }, "multiple of the number of key-value heads"},
        {"IndexPointsOutside",
         [](auto& f) {
             writeJson(fs::path(f) / "model.safetensors.index.json",
                       {{"weight_map", {{"model.norm.weight", "../model.safetensors"}}}});
         },
         "not a file of the model folder"},
        {"IndexNamesMissingShard",
         [](auto& f) {
             writeJson(fs::path(f) / "model.safetensors.index.json",
                       {{"weight_map", {{"model.norm.weight", "model-00002-of-00002.safetensors"}}}});
         },
         "model-00002-of-00002.safetensors is missing"},
    };
}

class BrokenFolders : public ::testing::TestWithParam<BrokenFolder> {};

TEST_P(BrokenFolders, FailWithAMessage)
{
    test::TempDir dir;
    const std::string folder = test::writeTinyModel(dir.str(), ModelShape::preset("tiny-qwen2"));
    GetParam().breakIt(folder);
    try {
        rt::LanguageModel::load(folder, test::plainTokenizerLoader());
        FAIL() << "the load succeeded";
    } catch (const rt::ModelLoadError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Runtime, BrokenFolders, ::testing::ValuesIn(brokenFolders()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SafeTensors, ReadsUnalignedTensorsOfEveryType)
{
    test::TempDir dir;
    const std::string path = dir.str() + "/t.safetensors";
    const std::vector<float> values = {1.5f, -2.25f, 0.0f, 65504.0f};
    modelwriter::writeSafetensors(path, {
        {"a", "U32", {1}, {1, 2, 3, 4}},
        {"half", "F16", {4}, modelwriter::encodeFloats(values, rt::ScalarType::F16)},
        {"brain", "BF16", {2, 2}, modelwriter::encodeFloats(values, rt::ScalarType::BF16)},
        {"full", "F32", {4}, modelwriter::encodeFloats(values, rt::ScalarType::F32)},
        {"skipped", "I64", {1}, std::vector<uint8_t>(8)},
    });
    auto file = rt::SafeTensorsFile::open(path);
    ASSERT_EQ(file->tensors().size(), 5u);
    const rt::TensorView& full = file->tensors().at("full");
    EXPECT_NE(reinterpret_cast<uintptr_t>(full.data) % 4, 0u); // really unaligned
    EXPECT_EQ(full.toFloats(), values);
    EXPECT_EQ(file->tensors().at("half").toFloats(), values);
    EXPECT_EQ(file->tensors().at("brain").shapeText(), "[2, 2]");
    EXPECT_EQ(file->tensors().at("brain").toFloats(), (std::vector<float>{1.5f, -2.25f, 0.0f, 65536.0f}));
    EXPECT_EQ(file->tensors().at("skipped").type, rt::DataType::Other);
    EXPECT_THROW(file->tensors().at("skipped").toFloats(), rt::ModelLoadError);
    EXPECT_THROW(rt::SafeTensorsFile::open(dir.str() + "/absent.safetensors"), rt::ModelLoadError);
}

TEST(SafeTensors, RefusesTensorsWithoutDataOrWithMoreElementsThanCanBeCounted)
{
    test::TempDir dir;
    const std::string path = dir.str() + "/t.safetensors";
    struct Case {
        const char* name;
        modelwriter::RawTensor tensor;
        const char* message;
    };
    const Case cases[] = {
        {"no elements", {"empty", "F32", {0}, {}}, "has no data"},
        {"a dimension of 0", {"empty", "F16", {3, 0}, {}}, "has no data"},
        {"no data of another type", {"empty", "I64", {0}, {}}, "has no data"},
        // 3 × 2^62 elements fit 64 unsigned bits but no signed count.
        {"more elements than a count holds", {"huge", "I64", {3, int64_t(1) << 62}, std::vector<uint8_t>(8)}, "invalid shape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modelwriter::writeSafetensors(path, {{"good", "F32", {1}, std::vector<uint8_t>(4)}, c.tensor});
        try {
            rt::SafeTensorsFile::open(path);
            ADD_FAILURE() << "the file was accepted";
        } catch (const rt::ModelLoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(ModelConfig, ReadsBothFamiliesAndTheirVariants)
{
    // Ministral with everything in text_config, YaRN parameters and query scaling.
    const rt::ModelConfig m = rt::ModelConfig::parse(R"({
        "model_type": "mistral3", "quantization": {"group_size": 64, "bits": 4, "mode": "affine"},
        "text_config": {"model_type": "ministral3", "hidden_size": 3072, "num_hidden_layers": 26, "intermediate_size": 9216,
          "num_attention_heads": 32, "num_key_value_heads": 8, "head_dim": 128, "vocab_size": 131072, "rms_norm_eps": 1e-5,
          "tie_word_embeddings": true, "sliding_window": null, "eos_token_id": 2,
          "rope_parameters": {"rope_type": "yarn", "rope_theta": 1000000.0, "factor": 16.0, "original_max_position_embeddings": 16384,
            "beta_fast": 32.0, "beta_slow": 1.0, "mscale": 1.0, "mscale_all_dim": 1.0, "llama_4_scaling_beta": 0.1}}})",
        R"({"eos_token_id": [2, 7], "bos_token_id": 1})");
    EXPECT_EQ(m.family, rt::ModelFamily::Ministral3);
    EXPECT_EQ(m.headDim, 128);
    EXPECT_EQ(m.weightPrefix, "language_model.model.");
    EXPECT_FALSE(m.attentionBias);
    EXPECT_TRUE(m.rope.yarn);
    EXPECT_EQ(m.rope.originalMaxPositions, 16384);
    EXPECT_DOUBLE_EQ(m.rope.mscaleAllDim, 1.0);
    EXPECT_DOUBLE_EQ(m.queryScaleBeta, 0.1);
    EXPECT_EQ(m.queryScaleOriginal, 16384);
    EXPECT_EQ(m.eosTokenIds, (std::vector<int32_t>{2, 7})); // generation_config wins
    EXPECT_EQ(m.bosTokenId, 1);
    ASSERT_TRUE(m.quantization.has_value());
    EXPECT_EQ(m.quantization->groupSize, 64);

    // The same keys at the top level, legacy rope_theta + rope_scaling (missing mscale_all_dim is 0).
    const rt::ModelConfig top = rt::ModelConfig::parse(R"({"model_type": "mistral3", "hidden_size": 64,
        "num_hidden_layers": 2, "intermediate_size": 128, "num_attention_heads": 4, "vocab_size": 300,
        "rope_theta": 10000, "rope_scaling": {"type": "yarn", "factor": 4, "original_max_position_embeddings": 64}})");
    EXPECT_EQ(top.kvHeads, 4);
    EXPECT_EQ(top.headDim, 16);
    EXPECT_DOUBLE_EQ(top.rope.theta, 10000);
    EXPECT_DOUBLE_EQ(top.rope.mscaleAllDim, 0.0);
    EXPECT_FALSE(top.quantization.has_value());

    // Qwen2: head size from the hidden size, biases, per-module quantisation overrides.
    const rt::ModelConfig q = rt::ModelConfig::parse(R"({"model_type": "qwen2", "hidden_size": 896, "num_hidden_layers": 24,
        "intermediate_size": 4864, "num_attention_heads": 14, "num_key_value_heads": 2, "vocab_size": 151936,
        "eos_token_id": 151643, "use_sliding_window": false, "sliding_window": 32768,
        "quantization": {"group_size": 64, "bits": 4, "model.layers.0.mlp.down_proj": {"group_size": 32, "bits": 8}, "lm_head": false,
                         "vision_tower.proj": {"group_size": 16, "bits": 3}}})");
    EXPECT_EQ(q.headDim, 64);
    EXPECT_TRUE(q.attentionBias);
    EXPECT_EQ(q.eosTokenIds, std::vector<int32_t>{151643});
    EXPECT_EQ((*q.quantFor("model.layers.0.mlp.down_proj"))->bits, 8);
    EXPECT_FALSE(q.quantFor("lm_head")->has_value());
    EXPECT_EQ((*q.quantFor("model.layers.1.mlp.down_proj"))->groupSize, 64);
    EXPECT_THROW(q.quantFor("vision_tower.proj"), rt::ModelLoadError); // only when asked for

    for (const char* bad : {
             R"({"model_type": "mistral3", "text_config": {"model_type": "mistral"}})",
             R"({"model_type": "qwen2", "hidden_size": 64, "num_hidden_layers": 2, "intermediate_size": 128, "num_attention_heads": 4, "vocab_size": 300, "rope_scaling": {"type": "linear", "factor": 2}})",
             R"({"model_type": "qwen2", "hidden_size": -64, "num_hidden_layers": 2, "intermediate_size": 128, "num_attention_heads": 4, "vocab_size": 300})",
             R"({"model_type": "mistral3", "hidden_size": 64, "num_hidden_layers": 2, "intermediate_size": 128, "num_attention_heads": 4, "vocab_size": 300, "layer_types": ["sliding_attention", "full_attention"]})",
             R"([1, 2])",
         })
        EXPECT_THROW(rt::ModelConfig::parse(bad), rt::ModelLoadError) << bad;
}

TEST(ModelWriter, QuantisesWithinOneStep)
{
    std::vector<float> w(128);
    for (size_t i = 0; i < w.size(); ++i) w[i] = std::sin(float(i)) * (i < 64 ? 1.0f : 0.01f);
    for (int bits : {4, 8}) {
        const auto q = modelwriter::quantize(w.data(), 2, 64, bits, 32, rt::ScalarType::F32);
        for (int64_t k = 0; k < 128; ++k) {
            const int64_t r = k / 64, c = k % 64, g = r * 2 + c / 32;
            const uint32_t word = q.packed[size_t(r * (64 * bits / 32) + c * bits / 32)];
            const uint32_t level = (word >> ((c * bits) % 32)) & ((1u << bits) - 1);
            const float back = q.scales[size_t(g)] * float(level) + q.biases[size_t(g)];
            // Zero stays exact, so the far end of a group may be clipped by up to one step.
            EXPECT_LE(std::fabs(back - w[size_t(k)]), std::fabs(q.scales[size_t(g)]) + 1e-6f) << bits << " bits, k " << k;
        }
    }
}

} // namespace
